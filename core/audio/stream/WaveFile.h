#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/audio/stream/AssetStream.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// A RIFF/WAVE file of the audio engine: the 16-bit cache copies of tracks, mix
// recordings and imports, sample files. Writes one fixed layout (16-bit PCM
// with an "acid" chunk, data at byte 76); reads 16- and 24-bit PCM files of
// one or two channels with their "smpl" loop, "acid" beat count and root note
// and "strc" markers. Positions and lengths are frames at the file's own rate.
//
// Failures answer false and log nothing: the caller knows the path and logs.
class WaveFile {
public:
    static constexpr int32_t kWrittenDataOffset = 76;
    // Sample rates a file may declare (Hz); others are refused by Open.
    static constexpr uint32_t kMinSampleRate = 8000;
    static constexpr uint32_t kMaxSampleRate = 384000;

    WaveFile() = default;
    virtual ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    // Opens path for writing ("w+b" with readWrite, else "wb") with 1 or 2
    // channels and writes the header; data starts at byte 76.
    bool Create(const zo::vekit::String& path, int32_t channels, bool readWrite);
    // Rewrites the 76-byte header from the current frames and beat count and
    // moves to frame 0.
    void WriteHeader();
    // Rewrites the header as WriteHeader does, keeping the write position:
    // a file being written then reads whole up to here if the program dies.
    // False when the header could not be written.
    bool UpdateHeader();
    // A file of this writer's layout whose header lags behind its data (its
    // writer was killed) gets the sizes of the whole frames it holds; frames
    // answers them. False when path is not such a file or cannot be written.
    static bool RepairHeader(const zo::vekit::String& path, int64_t& frames);
    // Appends n frames at the current position (one fwrite, flushed); false,
    // with position and frames unchanged, when the write fails or would
    // overflow the header's 32-bit sizes.
    bool WriteFrames(const void* data, int64_t n);
    // Shortens a file being written to n frames (n no more than it holds);
    // the file itself is cut when it is closed. A file cut to 0 frames stays
    // as a finalised empty file, whereas one closed without ever holding
    // frames is removed.
    bool Truncate(int64_t n);

    // Reads the header of a 16- or 24-bit PCM file (bundle resource first).
    bool Open(const zo::vekit::String& path);
    // A file being written is closed as the destructor closes it (header,
    // cut) and read from then on as Open reads it, through the descriptor it
    // was written by: the same file wherever its name went meanwhile, never
    // another one under that name. False when it was not being written, was
    // removed for holding nothing, or cannot be read back.
    bool ReopenForReading();
    // Whether the open file is the one path names now (it was not moved
    // away or replaced meanwhile).
    bool IsAt(const zo::vekit::String& path) const;
    // Positions at a frame.
    void Seek(int64_t frame);
    // Reads n frames as interleaved 16-bit samples. 16-bit files zero-fill
    // frames past the end; 24-bit files leave them untouched. The position
    // advances by the frames that exist. A file being written is read at the
    // file's current position and the position is not moved.
    void Read(int16_t* dst, int64_t n);
    // Read as interleaved stereo (dst holds 2 x n samples): a one-channel
    // file gives its samples on both channels.
    void ReadStereo(int16_t* dst, int64_t n);
    // Whether a read found fewer frames than the header claims (the file was
    // cut short after it was written, or while it was read); it stays set.
    bool ReadFellShort() const { return m_readFellShort; }

    // Frames the file really holds (a damaged header may claim more).
    int64_t FramesInFile() const;
    int32_t SampleRate() const { return m_sampleRate; }
    int64_t Frames() const { return m_frames; }
    int32_t Channels() const { return m_channels; }
    int32_t BytesPerFrame() const { return m_bytesPerFrame; }
    int64_t DataOffset() const { return m_dataOffset; }
    int64_t Position() const { return m_position; }
    bool IsWriting() const { return m_writing; }
    const zo::vekit::String& Path() const { return m_path; }
    int64_t LoopStart() const { return m_loopStart; }
    int64_t LoopEnd() const { return m_loopEnd; }
    int32_t BeatCount() const { return m_beatCount; }
    void SetBeatCount(int32_t beats) { m_beatCount = beats; }
    int32_t RootNote() const { return m_rootNote; }
    // Ascending frame positions of the "strc" chunk, thinned.
    const std::vector<int64_t>& Markers() const { return m_markers; }

private:
    // Writes the header, cuts the file to its frames and closes it; one
    // closed without ever holding frames is removed (true then).
    bool FinishWriting();
    // The header through m_reader, from byte 0.
    bool ReadHeader();
    bool WalkChunks(uint32_t riffSize);
    bool ReadFormat(int64_t chunkStart, uint32_t size);
    bool ReadMarkers(int64_t chunkStart, uint32_t size);
    bool ReadLoop(int64_t chunkStart, uint32_t size);
    bool ReadAcid(int64_t chunkStart, uint32_t size);
    bool ReadAt(int64_t offset, void* dst, uint32_t bytes);

    zo::vekit::String m_path;
    FILE* m_file = nullptr;
    std::unique_ptr<AssetStream> m_reader;
    int32_t m_sampleRate = 44100;
    int64_t m_frames = 0;
    int32_t m_channels = 0;
    int32_t m_bytesPerFrame = 1;
    int64_t m_dataOffset = 0;
    int64_t m_position = 0;
    bool m_writing = false;
    bool m_truncated = false;
    // A write failed part-way: bytes past the counted frames may have reached
    // the file, so it is cut back to them when it closes.
    bool m_writeFailed = false;
    bool m_readFellShort = false;
    bool m_sizeLimitLogged = false;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    std::vector<uint8_t> m_conversion; // 24-bit files: bytes per frame x 4096
    int32_t m_beatCount = 0;
    int32_t m_rootNote = 0;
    std::vector<int64_t> m_markers;
};

} // namespace zo::kesk
