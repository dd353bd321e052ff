/*
 * Checks WaveFile from both ends: files it writes are compared with expected bytes and sizes or
 * opened again, and files built by the wav_bytes helpers or by hand are given to its reader. Each
 * test works in a ScratchFolder of its own. Several writing tests put the writer in an inner
 * block, because its destructor finishes the file, and look at the result only after that block.
 * The sizes rest on a fixed 76-byte header, so n frames of 16-bit audio make 76 + n * 2 * channels
 * bytes. One test also swaps the process-wide main bundle and must put it back.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

#include "WavBytes.h"
#include "core/audio/stream/WaveFile.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Bundle.h"

using testing_support::ScratchFolder;

using zo::kesk::WaveFile;
using zo::vekit::String;
using namespace wav_bytes;

namespace {

// Interleaved 16-bit samples in steps of 7, so a read shifted by a sample or a frame shows up.
// None of them is 0, as 3000 is no multiple of 7, which keeps them distinct from zero fill. Up to
// 5110 samples fit in int16_t; more would wrap.
std::vector<int16_t> ramp(int frames, int channels)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(i * 7 - 3000);
    return s;
}

} // namespace

TEST(WaveFile, WritesTheFixedHeaderByteForByte)
{
    ScratchFolder dir;
    const std::string path = dir / "out.wav";
    {
        WaveFile file;
        ASSERT_TRUE(file.Create(String(path), 2, true));
        const std::vector<int16_t> frames = ramp(3, 2);
        ASSERT_TRUE(file.WriteFrames(frames.data(), 3));
        // Set after the frames are written, yet expected in the acid chunk near the front of the
        // file, so the header has to be written again after the data.
        file.SetBeatCount(32);
    }
    std::string golden = "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 76 - 8 = 68 for the header, plus 3 frames
    // of 4 bytes, gives 80 for a file of 88 bytes.
    put32(golden, 3 * 4 + 68);
    golden += "WAVEfmt ";
    put32(golden, 16);
    put16(golden, 1);
    put16(golden, 2);
    put32(golden, 44100);
    put32(golden, 44100 * 4);
    put16(golden, 4);
    put16(golden, 16);
    golden += "acid";
    // The acid body is 24 bytes: 4 + 2 + 2 + 4 + 4 + 2 + 2 + 4. The beat count is its fifth field.
    put32(golden, 24);
    put32(golden, 0);
    put16(golden, 60);
    put16(golden, 0x8000);
    put32(golden, 0);
    put32(golden, 32);
    put16(golden, 4);
    put16(golden, 4);
    put32(golden, 0);
    golden += "data";
    put32(golden, 12);
    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 76u + 12u);
    EXPECT_EQ(bytes.substr(0, 76), golden);

    // Outside readers agree on the format.
    const std::string command = "python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                                "sys.exit(0 if (w.getnchannels(),w.getsampwidth(),w.getframerate(),w.getnframes())"
                                "==(2,2,44100,3) else 1)\" "
        + path;
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The pipeline's status is that of grep, and -x needs the whole line to be 3, so a count such
    // as 30 fails. These two checks need python3 and sox on the machine.
    EXPECT_EQ(std::system(("sox --i -s " + path + " | grep -qx 3").c_str()), 0);
}

TEST(WaveFile, EmptyFileIsDeletedAndTruncationCutsTheFile)
{
    ScratchFolder dir;
    const std::string empty = dir / "empty.wav";
    {
        WaveFile file;
        // No frame is ever written here, which is what sets this file apart from the one cut to 0
        // frames below.
        ASSERT_TRUE(file.Create(String(empty), 2, false));
    }
    EXPECT_EQ(testing_support::fileSize(empty), -1);

    // Cut to 0 frames is a file finalised empty: it stays, header only.
    for (int channels : { 1, 2 })
        for (int64_t kept : { 4, 0 }) {
            const std::string path = dir / ("cut" + std::to_string(channels) + std::to_string(kept) + ".wav");
            {
                WaveFile file;
                ASSERT_TRUE(file.Create(String(path), channels, true));
                const std::vector<int16_t> frames = ramp(10, channels);
                ASSERT_TRUE(file.WriteFrames(frames.data(), 10));
                EXPECT_TRUE(file.Truncate(kept));
            }
            // For 4 frames this is 84 bytes in mono and 92 in stereo; for 0 frames it is the bare
            // 76.
            EXPECT_EQ(testing_support::fileSize(path), 76 + kept * 2 * channels);
            WaveFile back;
            ASSERT_TRUE(back.Open(String(path)));
            EXPECT_EQ(back.Frames(), kept);
            EXPECT_EQ(back.Channels(), channels);
        }
}

// A write that fails part-way (the disk filling up in the middle of a block)
// leaves the file holding exactly the frames its header claims once closed.
TEST(WaveFile, AWriteFailingPartWayIsCutBackToTheCountedFrames)
{
    ScratchFolder dir;
    const std::string path = dir / "full.wav";
    int64_t counted = 0;
    {
        WaveFile file;
        ASSERT_TRUE(file.Create(String(path), 2, true));
        const std::vector<int16_t> block = ramp(300, 2);
        // The limit of 4076 bytes leaves room for 1000 frames, which is no multiple of the
        // 300-frame block, so the fourth write stops inside its block. Declared after the file,
        // the limit is destroyed first, before the file's destructor finishes the header.
        testing_support::FileSizeLimit limit(76 + 1000 * 4);
        while (file.WriteFrames(block.data(), 300))
            counted += 300;
    }
    // Three blocks end at 76 + 3600 = 3676 bytes. The fourth would need 4876, so only 400 of its
    // 1200 bytes fit, and it must not be counted.
    ASSERT_EQ(counted, 900);
    EXPECT_EQ(testing_support::fileSize(path), 76 + counted * 4);
    WaveFile back;
    ASSERT_TRUE(back.Open(String(path)));
    EXPECT_EQ(back.Frames(), counted);
}

TEST(WaveFile, ReadPastTheEndZeroFillsAndAdvancesByTheFramesThatExist)
{
    ScratchFolder dir;
    const std::string path = dir / "r.wav";
    const std::vector<int16_t> samples = ramp(200, 2);
    writeFile(path, riff(fmt(2, 44100, 16) + data16(samples)));
    WaveFile file;
    ASSERT_TRUE(file.Open(String(path)));
    ASSERT_EQ(file.Frames(), 200);
    // Leaves 30 of the 200 frames, so a read of 100 gets 60 real samples, starting at
    // samples[340], and 140 zeros.
    file.Seek(170);
    // Filled with 99 so that the zeros checked below must have been written by Read.
    std::vector<int16_t> dst(200, 99);
    file.Read(dst.data(), 100);
    // The position stops at the end of the data and does not go on to 170 + 100 = 270.
    EXPECT_EQ(file.Position(), 200);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(dst[i], samples[340 + i]) << i;
    for (int i = 60; i < 200; ++i)
        ASSERT_EQ(dst[i], 0) << i;
}

TEST(WaveFile, Reads24BitAsTheUpperTwoBytes)
{
    ScratchFolder dir;
    const std::string path = dir / "24.wav";
    std::string body;
    for (int i = 0; i < 5000; ++i) { // more than one 4096-frame conversion chunk
        // The lowest byte comes first and is not zero, so taking the wrong two bytes shows: for i
        // = 1 the bytes 11 01 00 must give 1, while the lower two would give 0x0111 = 273.
        body.push_back(static_cast<char>(0x11));
        put16(body, static_cast<uint16_t>(i));
    }
    writeFile(path, riff(fmt(1, 48000, 24) + chunk("data", body)));
    WaveFile file;
    ASSERT_TRUE(file.Open(String(path)));
    EXPECT_EQ(file.Frames(), 5000);
    EXPECT_EQ(file.SampleRate(), 48000);
    std::vector<int16_t> dst(5000);
    file.Read(dst.data(), 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(dst[i], static_cast<int16_t>(i)) << i;
}

// Each row: the file's bytes, whether it opens, and what the reader found.
struct CraftedRow {
    const char* name;
    std::string bytes;
    // When false, the fields after it are not looked at.
    bool opens;
    // Also sets how many frames the test reads back, into a buffer sized for two channels, so a
    // row that opens has to be stereo.
    int64_t frames;
    std::vector<int64_t> markers;
    int64_t loopStart, loopEnd;
    int32_t beats;
};

TEST(WaveFile, CraftedFilesOpenOrFailWithoutHanging)
{
    const std::string pcm = data16(ramp(8, 2));
    const std::string f = fmt(2, 44100, 16);
    // WAVE_FORMAT_EXTENSIBLE whose sub-format begins with the given code.
    auto extensible = [](uint16_t subFormat, uint32_t bits) {
        const uint32_t align = 2 * bits / 8;
        std::string b;
        put16(b, 0xFFFE);
        put16(b, 2);
        put32(b, 44100);
        put32(b, 44100 * align);
        put16(b, align);
        put16(b, bits);
        // Size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
        // sub-format.
        put16(b, 22);
        put16(b, bits);
        put32(b, 3);
        put16(b, subFormat);
        // The rest of the 16-byte sub-format is left zero, so a row that opens does so on the
        // leading code alone.
        b += std::string(14, '\0');
        return chunk("fmt ", b);
    };
    // A chunk whose size wraps a 32-bit walk back to its own start.
    std::string wrapping = riff(f + chunk("junk", "", 0xFFFFFFF8) + pcm);
    // The body is 3 bytes and its size field says 3, but the next chunk starts 4 bytes on. A walk
    // that ignored the pad byte would miss the data chunk.
    std::string oddPad = riff(f + chunk("junk", "abc") + pcm);

    // Damage to optional data costs only that data: a loop of 20 to 10 comes back as 0 and 0, and
    // a strc count of 1000000 yields the two records present. An smpl count its chunk cannot hold
    // does fail the open. Rates pass from 8000 to 384000 inclusive, with 7999 and 384001 just
    // outside. Markers are not bounded by the audio, as 5000 is kept with 8 frames. A data size
    // beyond the file is believed: 4000 / 4 gives 1000 frames although only 16 bytes are there.
    const std::vector<CraftedRow> rows = {
        { "plain", riff(f + pcm), true, 8, {}, 0, 0, 0 },
        { "markers thinned", riff(f + strc({ 2000, 0, 2600, 500 }) + pcm), true, 8, { 500, 2600 }, 0, 0, 0 },
        { "loop and acid", riff(f + smpl(1, { { 10, 20 } }) + acid(16, 61) + pcm), true, 8, {}, 10, 20, 16 },
        { "smpl without loops", riff(f + smpl(0, {}) + pcm), true, 8, {}, 0, 0, 0 },
        { "odd chunk pad byte", oddPad, true, 8, {}, 0, 0, 0 },
        { "extensible pcm", riff(extensible(1, 16) + pcm), true, 8, {}, 0, 0, 0 },
        { "strc count beyond its chunk", riff(f + strc({ 100, 5000 }, 1000000) + pcm), true, 8, { 100, 5000 }, 0, 0,
            0 },
        { "data beyond the file", riff(f + chunk("data", std::string(16, '\1'), 4000)), true, 1000, {}, 0, 0, 0 },
        { "8 bit", riff(fmt(1, 44100, 8) + pcm), false, 0, {}, 0, 0, 0 },
        { "3 channels", riff(fmt(3, 44100, 16) + pcm), false, 0, {}, 0, 0, 0 },
        { "0 channels", riff(fmt(0, 44100, 16) + pcm), false, 0, {}, 0, 0, 0 },
        { "block align 0", riff(fmt(2, 44100, 16, 0) + pcm), false, 0, {}, 0, 0, 0 },
        { "block align wrong", riff(fmt(2, 44100, 16, 6) + pcm), false, 0, {}, 0, 0, 0 },
        { "rate 0", riff(fmt(2, 0, 16) + pcm), false, 0, {}, 0, 0, 0 },
        { "rate 8000", riff(fmt(2, 8000, 16) + pcm), true, 8, {}, 0, 0, 0 },
        { "rate 384000", riff(fmt(2, 384000, 16) + pcm), true, 8, {}, 0, 0, 0 },
        { "rate 7999", riff(fmt(2, 7999, 16) + pcm), false, 0, {}, 0, 0, 0 },
        { "rate 384001", riff(fmt(2, 384001, 16) + pcm), false, 0, {}, 0, 0, 0 },
        { "rate about 1 GHz", riff(fmt(2, 0x3FFFFFFF, 16) + pcm), false, 0, {}, 0, 0, 0 },
        { "loop start after its end", riff(f + smpl(1, { { 20, 10 } }) + pcm), true, 8, {}, 0, 0, 0 },
        { "32 bit", riff(fmt(2, 44100, 32) + pcm), false, 0, {}, 0, 0, 0 },
        { "float tag", riff(fmt(2, 44100, 32, 8, 3) + pcm), false, 0, {}, 0, 0, 0 },
        { "extensible float", riff(extensible(3, 32) + pcm), false, 0, {}, 0, 0, 0 },
        { "no data", riff(f), false, 0, {}, 0, 0, 0 },
        { "no fmt", riff(pcm), false, 0, {}, 0, 0, 0 },
        { "truncated header", riff(f + pcm).substr(0, 10), false, 0, {}, 0, 0, 0 },
        { "truncated fmt", riff(f + pcm).substr(0, 30), false, 0, {}, 0, 0, 0 },
        { "riff size below 13", riff(f + pcm, 12), false, 0, {}, 0, 0, 0 },
        { "chunk size 0xFFFFFFFF", riff(f + chunk("junk", "", 0xFFFFFFFF) + pcm), false, 0, {}, 0, 0, 0 },
        { "chunk size wraps", wrapping, false, 0, {}, 0, 0, 0 },
        { "fmt past the end", riff(chunk("fmt ", "", 100)), false, 0, {}, 0, 0, 0 },
        { "smpl loops do not fit", riff(f + smpl(5, { { 1, 2 } }) + pcm), false, 0, {}, 0, 0, 0 },
        { "not wave", std::string("RIFF\x20\0\0\0AVI LIST", 16), false, 0, {}, 0, 0, 0 },
    };
    ScratchFolder dir;
    for (const CraftedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir / "crafted.wav";
        writeFile(path, row.bytes);
        auto file = std::make_shared<WaveFile>();
        // The async policy matters: a deferred task would never report ready from wait_for.
        auto opened = std::async(std::launch::async, [file, path] { return file->Open(String(path)); });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "hangs";
        ASSERT_EQ(opened.get(), row.opens);
        if (!row.opens)
            continue;
        EXPECT_EQ(file->Frames(), row.frames);
        EXPECT_EQ(file->Markers(), row.markers);
        EXPECT_EQ(file->LoopStart(), row.loopStart);
        EXPECT_EQ(file->LoopEnd(), row.loopEnd);
        EXPECT_EQ(file->BeatCount(), row.beats);
        // Reads of a data size beyond the file give zeros.
        std::vector<int16_t> dst(static_cast<size_t>(row.frames) * 2, 5);
        file->Read(dst.data(), row.frames);
        // Only the row whose data size exceeds the file has more than 8 frames. Its 16 bytes hold
        // 4 frames, so the last sample must be zero and not the 5 put there beforehand.
        if (row.frames > 8) {
            EXPECT_EQ(dst.back(), 0);
        }
    }
}

TEST(WaveFile, BundleResourceIsPreferredToThePath)
{
    ScratchFolder dir;
    const std::string outside = dir / "tone.wav";
    writeFile(outside, riff(fmt(2, 44100, 16) + data16(ramp(8, 2))));
    // The bundle holds a file of that relative name with other contents.
    const std::string resources = dir / "resources";
    // Dropping the leading slash turns the absolute path into one relative to the resources
    // folder. An ofstream makes no folders, so dir.write supplies the path before the real bytes
    // are written.
    writeFile(dir.write("resources/" + outside.substr(1), ""), riff(fmt(1, 22050, 16) + data16(ramp(5, 1))));
    zo::vekit::Bundle::setMain(std::make_shared<zo::vekit::Bundle>(String(resources), String("test")));
    WaveFile file;
    const bool opened = file.Open(String(outside));
    // The main bundle is shared by the whole process. It is reset before the assertion, since a
    // failing ASSERT returns at once and would leave the bundle set for later tests.
    zo::vekit::Bundle::setMain(nullptr);
    ASSERT_TRUE(opened);
    // Rate and frame count differ between the two files (22050 and 5 against 44100 and 8), so they
    // tell which one was opened.
    EXPECT_EQ(file.SampleRate(), 22050);
    EXPECT_EQ(file.Frames(), 5);
}

// The RIFF size counts from byte 8: an empty data chunk ends the file right
// at riffSize + 8 and must still be found.
TEST(WaveFile, EmptyDataChunkOpensWithZeroFrames)
{
    ScratchFolder folder;
    // The RIFF size is 4 + 24 + 8 = 36, so the file ends at byte 44, which is also where the empty
    // data chunk's own header ends.
    writeFile(folder / "empty.wav", riff(fmt(2, 44100, 16) + data16({})));
    WaveFile file;
    ASSERT_TRUE(file.Open(String(folder / "empty.wav")));
    EXPECT_EQ(file.Frames(), 0);
    EXPECT_EQ(file.Channels(), 2);
}

// A file being written gets its header brought up to date without moving
// the write position: killed then, it reads whole up to there.
TEST(WaveFile, UpdateHeaderKeepsTheWritePosition)
{
    ScratchFolder dir;
    const std::string path = dir / "live.wav";
    WaveFile file;
    ASSERT_TRUE(file.Create(String(path), 2, true));
    const std::vector<int16_t> frames = ramp(100, 2);
    ASSERT_TRUE(file.WriteFrames(frames.data(), 60));
    ASSERT_TRUE(file.UpdateHeader());
    EXPECT_EQ(file.Position(), 60);
    // Sample 120 is the start of frame 60, so the second write continues the ramp.
    ASSERT_TRUE(file.WriteFrames(frames.data() + 120, 40));
    // Read while still open, as a program killed now would leave it.
    WaveFile reader;
    ASSERT_TRUE(reader.Open(String(path)));
    // The header still claims what it did at UpdateHeader, although 100 frames are in the file by
    // now.
    EXPECT_EQ(reader.Frames(), 60);
    // Had the update left the position at the start of the data, the second write would have gone
    // over the first and the file would have stayed at 316 bytes.
    EXPECT_EQ(testing_support::fileSize(path), 76 + 100 * 4);
}

// A finished file is read back through the descriptor it was written by:
// moved away meanwhile, with another file or none under its name, it is
// still the file that was written, cut and headed as a close leaves it.
TEST(WaveFile, AFileReopenedForReadingIsTheOneWrittenWhereverItsNameWent)
{
    ScratchFolder dir;
    const std::string path = dir / "Recording.wav";
    const std::vector<int16_t> frames = ramp(100, 2);
    for (const bool replaced : { false, true }) {
        SCOPED_TRACE(replaced ? "another file under the name" : "no file under the name");
        WaveFile file;
        ASSERT_TRUE(file.Create(String(path), 2, true));
        ASSERT_TRUE(file.WriteFrames(frames.data(), 100));
        ASSERT_TRUE(file.Truncate(70));
        file.SetBeatCount(8);
        // An open descriptor follows the file and not its name, so the writer now holds
        // stored.wav. In the second round the rename replaces the stored.wav of the first.
        ASSERT_EQ(std::rename(path.c_str(), (dir / "stored.wav").c_str()), 0);
        if (replaced)
            std::ofstream(path) << "not a wave";
        ASSERT_TRUE(file.ReopenForReading());
        EXPECT_FALSE(file.IsWriting());
        EXPECT_EQ(file.Frames(), 70);
        EXPECT_EQ(file.Channels(), 2);
        EXPECT_EQ(file.BeatCount(), 8);
        std::vector<int16_t> back(140);
        file.Read(back.data(), 70);
        EXPECT_EQ(back, std::vector<int16_t>(frames.begin(), frames.begin() + 140));
        // Reopening has to do the work of a close as well: the 30 frames cut off by Truncate are
        // gone from the file itself.
        EXPECT_EQ(testing_support::fileSize(dir / "stored.wav"), 76 + 70 * 4);
        // Clears away the substitute file; in the round without one the call fails and its result
        // is ignored.
        std::remove(path.c_str());
    }
    // A file that is not being written has nothing to reopen.
    WaveFile reader;
    ASSERT_TRUE(reader.Open(String(dir / "stored.wav")));
    EXPECT_FALSE(reader.ReopenForReading());
}

// A killed writer's file gets the header of the whole frames it holds; a
// file that is not of this layout is left alone.
TEST(WaveFile, RepairHeaderClaimsTheWholeFramesTheFileHolds)
{
    ScratchFolder dir;
    struct Case {
        // Used both in failure messages and as the file's name.
        const char* name;
        int channels;
        int frames;
        int extraBytes; // a frame cut short by the kill
        bool repaired;
        int64_t expected;
    };
    // The short frame adds 3 bytes to 500 * 4, and 2003 / 4 still gives 500 whole frames. The last
    // row has no data at all and must count as repaired with 0 frames, not as a failure.
    const Case cases[] = {
        { "stereo", 2, 1000, 0, true, 1000 },
        { "mono", 1, 999, 0, true, 999 },
        { "a frame cut short", 2, 500, 3, true, 500 },
        { "header only", 2, 0, 0, true, 0 },
    };
    for (const Case& c : cases) {
        const std::string path = dir / (std::string(c.name) + ".wav");
        // The header of a file just created (0 frames), then the data the
        // killed writer had written.
        {
            // The block closes the stream, so all bytes are in the file before RepairHeader opens
            // it.
            std::ofstream header(path, std::ios::binary | std::ios::trunc);
            std::string bytes = "RIFF";
            put32(bytes, 68);
            bytes += "WAVEfmt ";
            put32(bytes, 16);
            put16(bytes, 1);
            put16(bytes, static_cast<uint32_t>(c.channels));
            put32(bytes, 44100);
            put32(bytes, 44100u * 2u * static_cast<uint32_t>(c.channels));
            put16(bytes, 2u * static_cast<uint32_t>(c.channels));
            put16(bytes, 16);
            bytes += "acid";
            put32(bytes, 24);
            // An all-zero acid body differs from the one WaveFile writes, so the repair must
            // recognise the layout without relying on what this chunk holds.
            bytes += std::string(24, '\0');
            bytes += "data";
            put32(bytes, 0);
            bytes += std::string(static_cast<size_t>(c.frames * 2 * c.channels + c.extraBytes), '\x11');
            header << bytes;
        }
        // Starts at -1, which no case expects, so a count that was never filled in is noticed even
        // where 0 is right.
        int64_t frames = -1;
        EXPECT_EQ(WaveFile::RepairHeader(String(path), frames), c.repaired) << c.name;
        EXPECT_EQ(frames, c.expected) << c.name;
        WaveFile back;
        ASSERT_TRUE(back.Open(String(path))) << c.name;
        EXPECT_EQ(back.Frames(), c.expected) << c.name;
        EXPECT_EQ(back.Channels(), c.channels) << c.name;
    }
    const std::string other = dir / "other.wav";
    std::ofstream(other) << "RIFF....WAVEjunk";
    int64_t frames = -1;
    EXPECT_FALSE(WaveFile::RepairHeader(String(other), frames));
    // A refused repair must not have written anything, so the bytes are compared and not just the
    // return value.
    EXPECT_EQ(readFile(other), "RIFF....WAVEjunk");
    EXPECT_FALSE(WaveFile::RepairHeader(String(dir / "missing.wav"), frames));
}
