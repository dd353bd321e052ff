/*
 * Keeps each WaveFile in one of two states: m_file is set while it writes, m_reader while it
 * reads, and Seek, Read and FramesInFile choose their path by which one exists. A recording starts
 * in Create with a header for zero frames, grows through WriteFrames, and gets its real sizes when
 * UpdateHeader or FinishWriting writes the header again. For reading, ReadHeader clears the old
 * state and WalkChunks passes the chunks it knows to their parsers, which fill in the format, loop
 * and markers. ReopenForReading leads from the first state to the second. Both share m_dataOffset,
 * m_bytesPerFrame and m_position, which turn frames into byte offsets.
 */
#include "core/audio/stream/WaveFile.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RegularFile.h"

namespace zo::kesk {

namespace {

// Upper bound of one 24-bit conversion step in Read; a request for 10000 frames is converted as
// 4096, 4096 and 1808.
constexpr int64_t kConversionFrames = 4096;
// The RIFF size field holds data bytes + 68 in 32 bits.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFLL - 68;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Markers closer than this (frames) to the next kept one are dropped.
constexpr int64_t kMarkerSpacing = 1000;

// The readers and writers below build values byte by byte, lowest byte first, so they work at odd
// addresses and whatever the byte order of the machine.
uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}
int64_t i64(const uint8_t* p)
{
    return static_cast<int64_t>(u32(p) | (static_cast<uint64_t>(u32(p + 4)) << 32));
}

void put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// put16 stores just the low 16 bits of its argument, so v can be passed unmasked for the lower
// half.
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

} // namespace

WaveFile::~WaveFile()
{
    FinishWriting();
}

// The order matters: WriteHeader flushes the stream before the cut is made on its descriptor, and
// an empty file is removed after it is closed. Without an open m_file nothing happens, so the
// destructor may call this again after ReopenForReading.
bool WaveFile::FinishWriting()
{
    if (!m_file) {
        return false;
    }
    const bool empty = m_writing && m_frames == 0 && !m_truncated;
    if (m_writing) {
        WriteHeader();
        // Cut through the open file, not its name: the finished recording
        // may already have been moved to its final name by now.
        if (!empty && (m_truncated || m_writeFailed)) {
            // 1000 stereo frames give 76 + 1000 * 2 * 2 = 4076 bytes; what lies beyond that was
            // truncated away or left by a failed write.
            const int64_t bytes = kWrittenDataOffset + m_frames * 2 * m_channels;
            if (::ftruncate(::fileno(m_file), static_cast<off_t>(bytes)) != 0) {
                zo::logger::Logger::instance().logf("WaveFile: unable to truncate %s\n", m_path.c_str());
            }
        }
    }
    std::fclose(m_file);
    m_file = nullptr;
    if (empty) {
        zo::vekit::removeFile(m_path);
    }
    return empty;
}

bool WaveFile::ReopenForReading()
{
    if (!m_file || !m_writing) {
        return false;
    }
    // Duplicated first, because the fclose in FinishWriting closes the original descriptor and the
    // file may no longer be found under m_path.
    const int descriptor = ::dup(::fileno(m_file));
    // FinishWriting stands first in the condition so that the file is finished and closed even
    // when the duplication failed.
    if (FinishWriting() || descriptor < 0) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return false;
    }
    m_reader = std::make_unique<AssetStream>();
    if (!m_reader->OpenDescriptor(descriptor)) {
        m_reader.reset();
        return false;
    }
    return ReadHeader();
}

// Refuses while another file is still being written, but gives up a file open for reading once the
// new one exists. The sample rate is not set here: the header takes m_sampleRate as it stands,
// 44100 or the rate of a file this object read before.
bool WaveFile::Create(const zo::vekit::String& path, int32_t channels, bool readWrite)
{
    if (m_file || channels < 1 || channels > 2) {
        return false;
    }
    m_file = zo::vekit::openRegularStdioFile(path.toStdString(), readWrite ? "w+b" : "wb");
    if (!m_file) {
        return false;
    }
    m_reader.reset();
    m_path = path;
    m_writing = true;
    m_truncated = false;
    m_writeFailed = false;
    m_channels = channels;
    m_bytesPerFrame = 2 * channels;
    m_frames = 0;
    WriteHeader();
    return true;
}

void WaveFile::WriteHeader()
{
    if (!m_file || !m_writing) {
        return;
    }
    // The cast loses nothing, since WriteFrames accepts no frames past kMaxDataBytes.
    const uint32_t dataBytes = static_cast<uint32_t>(m_frames * 2 * m_channels);
    uint8_t h[kWrittenDataOffset] = {};
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 76 header bytes plus the data, less
    // 8, is data + 68.
    put32(h + 4, dataBytes + 68);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, kFormatPcm);
    put16(h + 22, static_cast<uint32_t>(m_channels));
    put32(h + 24, static_cast<uint32_t>(m_sampleRate));
    put32(h + 28, static_cast<uint32_t>(m_bytesPerFrame * m_sampleRate));
    put16(h + 32, static_cast<uint32_t>(m_bytesPerFrame));
    put16(h + 34, m_channels ? static_cast<uint32_t>(m_bytesPerFrame / m_channels * 8) : 0);
    std::memcpy(h + 36, "acid", 4);
    put32(h + 40, 24);
    put32(h + 44, 0); // flags
    put16(h + 48, 60); // root note
    put16(h + 50, 0x8000);
    put32(h + 56, static_cast<uint32_t>(m_beatCount));
    put16(h + 60, 4); // meter denominator
    put16(h + 62, 4); // meter numerator
    std::memcpy(h + 68, "data", 4);
    put32(h + 72, dataBytes);
    std::rewind(m_file);
    if (std::fwrite(h, sizeof h, 1, m_file) != 1) {
        zo::logger::Logger::instance().logf("WaveFile: unable to write the header of %s\n", m_path.c_str());
    }
    std::fflush(m_file);
    // After the 76 header bytes the stream stands at the first data byte, which is why the
    // position becomes frame 0. Callers that want to go on appending have to seek back, as
    // UpdateHeader does.
    m_dataOffset = kWrittenDataOffset;
    m_position = 0;
}

bool WaveFile::UpdateHeader()
{
    if (!m_file || !m_writing) {
        return false;
    }
    const int64_t position = m_position;
    // Clears an error left by earlier writes, so that the check after WriteHeader answers for the
    // header alone.
    std::clearerr(m_file);
    WriteHeader();
    const bool written = !std::ferror(m_file);
    Seek(position);
    return written;
}

// Compares device and inode numbers, so a renamed file is still recognised under its new name and
// another file put under the old name is not. A file open for reading has no m_file and answers
// false.
bool WaveFile::IsAt(const zo::vekit::String& path) const
{
    struct stat open { };
    struct stat named { };
    return m_file != nullptr && ::fstat(::fileno(m_file), &open) == 0 && ::stat(path.c_str(), &named) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool WaveFile::RepairHeader(const zo::vekit::String& path, int64_t& frames)
{
    frames = 0;
    FILE* file = zo::vekit::openRegularStdioFile(path.toStdString(), "r+b");
    if (!file) {
        return false;
    }
    uint8_t h[kWrittenDataOffset] = {};
    struct stat info { };
    // Checks the fixed places of this writer's layout: with "data" expected at byte 68, a WAVE
    // file with other chunks before its data is left alone.
    bool repaired = std::fread(h, sizeof h, 1, file) == 1 && ::fstat(::fileno(file), &info) == 0
        && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 && u16(h + 20) == kFormatPcm
        && std::memcmp(h + 68, "data", 4) == 0;
    const int64_t bytesPerFrame = repaired ? u16(h + 32) : 0;
    repaired = repaired && (bytesPerFrame == 2 || bytesPerFrame == 4);
    if (repaired) {
        const int64_t held = std::min<int64_t>(info.st_size - kWrittenDataOffset, kMaxDataBytes);
        // A frame cut off in the middle is not counted: a stereo file of 4079 bytes holds 4003
        // data bytes, so 1000 frames and a data size of 4000. A header that already says so is not
        // rewritten and still counts as a success.
        frames = held / bytesPerFrame;
        const auto dataBytes = static_cast<uint32_t>(frames * bytesPerFrame);
        if (u32(h + 72) != dataBytes) {
            put32(h + 4, dataBytes + 68);
            put32(h + 72, dataBytes);
            // The seek back to the start is also what the C library requires between reading and
            // writing the same stream.
            repaired = std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, sizeof h, 1, file) == 1;
        }
    }
    // The close comes first in the condition so that it always runs, and its result counts because
    // buffered header bytes may not reach the file until then.
    repaired = std::fclose(file) == 0 && repaired;
    return repaired;
}

bool WaveFile::WriteFrames(const void* data, int64_t n)
{
    if (!m_file || !m_writing || n < 0) {
        return false;
    }
    // Tested on the end position before anything is written. In stereo the last frame count that
    // fits is 1073741806, which makes 4294967224 bytes. The log line appears once per object,
    // however many blocks are refused.
    if ((m_position + n) * m_bytesPerFrame > kMaxDataBytes) {
        if (!m_sizeLimitLogged) {
            zo::logger::Logger::instance().logf(
                "WaveFile: %s reached the 4 GiB limit, frames dropped\n", m_path.c_str());
            m_sizeLimitLogged = true;
        }
        return false;
    }
    // Flushed at once: frames counted as written are in the file, so the
    // header never claims frames a later failing flush would lose.
    const size_t bytes = static_cast<size_t>(n * m_bytesPerFrame);
    // Zero frames skip the write and succeed; fwrite answers 0 for an empty item, which would look
    // like a failure.
    if (bytes > 0 && (std::fwrite(data, bytes, 1, m_file) != 1 || std::fflush(m_file) != 0)) {
        m_writeFailed = true;
        return false;
    }
    m_position += n;
    // Writing after a seek back overwrites frames, and the length grows only once the position
    // passes the old end.
    m_frames = std::max(m_frames, m_position);
    return true;
}

// Only notes the new length; the position stays where it was and the bytes go when FinishWriting
// cuts the file. A length out of range changes nothing, and the answer is true then too.
bool WaveFile::Truncate(int64_t n)
{
    if (m_writing && n >= 0 && n <= m_frames) {
        m_frames = n;
        m_truncated = true;
    }
    return true;
}

// Asks for the bytes as one item, so a partial read counts as a failure and the chunk parsers
// never work on half a record.
bool WaveFile::ReadAt(int64_t offset, void* dst, uint32_t bytes)
{
    return m_reader->Seek(offset) && m_reader->Read(dst, bytes, 1) == 1;
}

bool WaveFile::Open(const zo::vekit::String& path)
{
    if (m_file) {
        return false; // open for writing
    }
    m_reader = std::make_unique<AssetStream>();
    if (!m_reader->Open(path)) {
        m_reader.reset();
        return false;
    }
    return ReadHeader();
}

// Everything a former file left in these fields is reset first. m_bytesPerFrame becomes 1 rather
// than 0 because FramesInFile divides by it, and zero channels make Read return at once if no
// format is found.
bool WaveFile::ReadHeader()
{
    m_writing = false;
    m_readFellShort = false;
    m_frames = 0;
    m_channels = 0;
    m_bytesPerFrame = 1;
    m_dataOffset = 0;
    m_loopStart = m_loopEnd = 0;
    m_markers.clear();
    m_conversion.clear();
    uint8_t head[12];
    if (m_reader->Read(head, sizeof head, 1) != 1 || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return false;
    }
    const uint32_t riffSize = u32(head + 4);
    // Counted from byte 8, "WAVE" takes 4 bytes and one chunk head 8, so a size of 12 or less
    // leaves no room for chunk contents.
    if (riffSize < 13 || !WalkChunks(riffSize)) {
        return false;
    }
    // Allocated here so that Read does not have to: 4096 * 6 = 24576 bytes for 24-bit stereo. The
    // channel count is not zero, since WalkChunks succeeds only with a valid format chunk.
    if (m_bytesPerFrame / m_channels == 3) {
        m_conversion.assign(static_cast<size_t>(m_bytesPerFrame * kConversionFrames), 0);
    }
    m_reader->Seek(m_dataOffset);
    m_position = 0;
    return true;
}

// Visits every chunk from byte 12. Offsets are 64-bit and must advance and
// stay inside the file, so a crafted size can neither wrap the walk back nor
// send it past the end.
bool WaveFile::WalkChunks(uint32_t riffSize)
{
    const int64_t fileSize = m_reader->Size();
    // The RIFF size counts from byte 8: a file with an empty data chunk ends
    // with that chunk's header exactly at riffSize + 8.
    const int64_t end = std::min<int64_t>(int64_t(riffSize) + 8, fileSize);
    bool haveFormat = false;
    bool haveData = false;
    int64_t dataBytes = 0;
    int64_t offset = 12;
    while (offset < end) {
        uint8_t chunk[8];
        if (!ReadAt(offset, chunk, sizeof chunk)) {
            return false;
        }
        const uint32_t size = u32(chunk + 4);
        const bool fits = offset + 8 + static_cast<int64_t>(size) <= fileSize;
        if (std::memcmp(chunk, "data", 4) == 0) {
            // A data size beyond the file is kept: reads past the end give zeros.
            haveData = true;
            dataBytes = size;
            m_dataOffset = offset + 8;
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!fits || !ReadFormat(offset, size)) {
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "strc", 4) == 0) {
            if (!fits || !ReadMarkers(offset, size)) {
                return false;
            }
        } else if (std::memcmp(chunk, "acid", 4) == 0) {
            if (!fits || !ReadAcid(offset, size)) {
                return false;
            }
        } else if (std::memcmp(chunk, "smpl", 4) == 0) {
            if (!fits || !ReadLoop(offset, size)) {
                return false;
            }
        } else if (!fits) {
            return false;
        }
        // Chunks are padded to an even length and the size leaves the padding byte out: a chunk at
        // 12 with size 17 is followed by one at 12 + 8 + 17 + 1 = 38.
        const int64_t next = offset + 8 + static_cast<int64_t>(size) + (size & 1);
        if (next <= offset) {
            return false;
        }
        offset = next;
    }
    if (!haveFormat || !haveData) {
        return false;
    }
    // Worked out after the walk because the data chunk may come before the format chunk. A
    // trailing part of a frame is dropped: 10 bytes at 4 per frame are 2 frames.
    m_frames = dataBytes / m_bytesPerFrame;
    return true;
}

// Offsets in f count from the chunk head, so they are 8 higher than within the chunk's contents;
// the same holds for the other chunk parsers.
bool WaveFile::ReadFormat(int64_t chunkStart, uint32_t size)
{
    uint8_t f[40] = {};
    if (size < 16 || !ReadAt(chunkStart, f, 24)) {
        return false;
    }
    const uint16_t tag = u16(f + 8);
    const uint16_t channels = u16(f + 10);
    const uint32_t rate = u32(f + 12);
    const uint16_t blockAlign = u16(f + 20);
    const uint16_t bits = u16(f + 22);
    if (tag == kFormatExtensible) {
        // The sub-format's first two bytes carry the real format code.
        if (size < 40 || !ReadAt(chunkStart, f, 40) || u16(f + 32) != kFormatPcm) {
            return false;
        }
    } else if (tag != kFormatPcm) {
        return false;
    }
    // Rounds up to whole bytes: 20-bit samples take 3 bytes, so a stereo frame must be 6. With 16
    // to 24 bits accepted, the result is 2 or 3, the two cases Read handles.
    const int bytesPerSample = (bits + 7) / 8;
    // Rates outside what any recording uses only come from damaged or
    // crafted files, and players size their resampling by the rate.
    if (bits < 16 || bits > 24 || (channels != 1 && channels != 2) || blockAlign == 0 || rate < kMinSampleRate
        || rate > kMaxSampleRate || blockAlign != channels * bytesPerSample) {
        return false;
    }
    m_channels = channels;
    m_sampleRate = static_cast<int32_t>(rate);
    m_bytesPerFrame = blockAlign;
    return true;
}

bool WaveFile::ReadAcid(int64_t chunkStart, uint32_t size)
{
    uint8_t a[24];
    if (size < 16 || !ReadAt(chunkStart, a, sizeof a)) {
        return false;
    }
    // These are the places WriteHeader fills: its "acid" chunk starts at byte 36, so the root note
    // at 48 is offset 12 and the beat count at 56 is offset 20.
    m_rootNote = a[12];
    m_beatCount = static_cast<int32_t>(u32(a + 20));
    return true;
}

bool WaveFile::ReadLoop(int64_t chunkStart, uint32_t size)
{
    constexpr uint32_t kHead = 44; // chunk head + 36 bytes before the loop records
    constexpr uint32_t kLoop = 24;
    uint8_t s[kHead + kLoop];
    if (size < kHead - 8 || !ReadAt(chunkStart, s, kHead)) {
        return false;
    }
    const uint32_t loops = u32(s + 36);
    if (loops == 0) {
        return true;
    }
    // All declared loop records must fit in the chunk, though only the first is read and used. The
    // product is taken in 64 bits so that a huge count cannot wrap to a small one.
    if (static_cast<uint64_t>(loops) * kLoop > size - (kHead - 8) || !ReadAt(chunkStart, s, sizeof s)) {
        return false;
    }
    // A loop that starts after its end is no loop: the file plays without.
    if (u32(s + kHead + 8) <= u32(s + kHead + 12)) {
        m_loopStart = u32(s + kHead + 8);
        m_loopEnd = u32(s + kHead + 12);
    }
    return true;
}

bool WaveFile::ReadMarkers(int64_t chunkStart, uint32_t size)
{
    constexpr uint32_t kRecordsAt = 36;
    uint8_t h[16];
    if (size + 8 < kRecordsAt || !ReadAt(chunkStart, h, sizeof h)) {
        return false;
    }
    const uint32_t headLength = u32(h + 8);
    uint32_t count = u32(h + 12);
    // The record layout is told by the average space per record: size 124 with a head length of 28
    // and 3 records gives 96 / 3 = 32, the wide form with its position at byte 8. Other results
    // are read as 24-byte records with the position at byte 4.
    const uint32_t recordSize = count ? (size - headLength) / count : 0;
    const bool wide = recordSize == 32;
    const uint32_t readSize = wide ? 32 : 24;
    // Only the records the chunk holds are read.
    count = std::min<uint32_t>(count, (size + 8 - kRecordsAt) / readSize);
    if (count == 0) {
        return true;
    }
    std::vector<uint8_t> records(static_cast<size_t>(count) * readSize);
    if (!ReadAt(chunkStart + kRecordsAt, records.data(), static_cast<uint32_t>(records.size()))) {
        return false;
    }
    std::vector<int64_t> positions(count);
    for (uint32_t i = 0; i < count; ++i) {
        positions[i] = i64(records.data() + static_cast<size_t>(i) * readSize + (wide ? 8 : 4));
    }
    std::sort(positions.begin(), positions.end());
    std::vector<int64_t> kept;
    kept.push_back(positions.back());
    // Goes from the last marker, which is kept, down to the first, comparing each with its direct
    // neighbour in the sorted list. A distance of exactly 1000 is not enough: of 0, 1000 and 2500,
    // the markers 1000 and 2500 stay.
    for (size_t i = positions.size() - 1; i-- > 0;) {
        if (positions[i] < positions[i + 1] - kMarkerSpacing) {
            kept.push_back(positions[i]);
        }
    }
    m_markers.insert(m_markers.end(), kept.begin(), kept.end());
    // The kept positions were collected in descending order, and an earlier "strc" chunk may
    // already have added some.
    std::sort(m_markers.begin(), m_markers.end());
    return true;
}

int64_t WaveFile::FramesInFile() const
{
    if (!m_reader) {
        return m_frames;
    }
    // If the header claims 1000 stereo frames from byte 76 but the file ends at byte 2076, the
    // answer is 2000 / 4 = 500. A file shorter than its data offset counts as 0.
    return std::min(m_frames, std::max<int64_t>(m_reader->Size() - m_dataOffset, 0) / m_bytesPerFrame);
}

void WaveFile::Seek(int64_t frame)
{
    const int64_t offset = m_dataOffset + frame * m_bytesPerFrame;
    if (m_file) {
        ::fseeko(m_file, static_cast<off_t>(offset), SEEK_SET);
    } else if (m_reader) {
        m_reader->Seek(offset);
    } else {
        return;
    }
    m_position = frame;
}

void WaveFile::Read(int16_t* dst, int64_t n)
{
    if (m_channels == 0 || n <= 0) {
        return;
    }
    if (m_file) {
        const size_t got = std::fread(dst, 1, static_cast<size_t>(n * m_bytesPerFrame), m_file);
        (void)got; // a file being written delivers what it holds
        return;
    }
    if (!m_reader) {
        return;
    }
    // At position 900 of 1000 a request for 200 frames gives d = 100; past the end d is 0, not
    // negative.
    const int64_t d = std::min(n, std::max<int64_t>(m_frames - m_position, 0));
    const int bytesPerSample = m_bytesPerFrame / m_channels;
    if (bytesPerSample == 2) {
        const uint32_t got = m_reader->Read(dst, 1, static_cast<uint32_t>(d * m_bytesPerFrame));
        m_readFellShort = m_readFellShort || got < static_cast<uint32_t>(d * m_bytesPerFrame);
        const size_t wanted = static_cast<size_t>(n * m_bytesPerFrame);
        if (got < wanted) {
            std::memset(reinterpret_cast<uint8_t*>(dst) + got, 0, wanted - got);
        }
    } else if (bytesPerSample == 3) {
        int16_t* out = dst;
        for (int64_t done = 0; done < d;) {
            const int64_t frames = std::min(kConversionFrames, d - done);
            const uint32_t bytes = static_cast<uint32_t>(frames * m_bytesPerFrame);
            const uint32_t got = m_reader->Read(m_conversion.data(), 1, bytes);
            m_readFellShort = m_readFellShort || got < bytes;
            std::memset(m_conversion.data() + got, 0, bytes - got);
            const uint8_t* in = m_conversion.data();
            // Samples lie lowest byte first, so dropping in[0] keeps the upper 16 bits: 56 34 12
            // becomes 0x1234, cut off rather than rounded.
            for (int64_t s = 0; s < frames * m_channels; ++s, in += 3) {
                *out++ = static_cast<int16_t>((in[2] << 8) | in[1]);
            }
            done += frames;
        }
    }
    // Moves by the frames the header promises, even when the file delivered fewer, so the timeline
    // of the caller stays in step.
    m_position += d;
}

void WaveFile::ReadStereo(int16_t* dst, int64_t n)
{
    Read(dst, n);
    if (m_channels == 1) {
        // Runs backwards because the samples are spread within the same buffer: from the front,
        // sample 0 would overwrite sample 1 before it was read. With n = 3, sample 2 goes to 4 and
        // 5, then 1 to 2 and 3, then 0 to 0 and 1.
        for (int64_t i = n; i-- > 0;) {
            dst[2 * i] = dst[2 * i + 1] = dst[i];
        }
    }
}

} // namespace zo::kesk
