/*
 * Loads real files through loadSampleData and loadSampleInfo and checks lengths, rates, sample
 * values and what reaches the log. WAV files are written by the test itself, while FLAC and MP3
 * files come from command-line tools that must be installed. A load fills a SampleData, which
 * ReadFrames then reads one channel at a time; an info call fills only a SampleInfo. Each take()
 * empties the log, so every log check covers just the calls since the one before.
 */
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StreamTestFiles.h"
#include "WavBytes.h"
#include "core/audio/sampler/SampleData.h"
#include "core/audio/sampler/SampleLoader.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScratchFolder.h"

using testing_support::ScratchFolder;

using namespace zo::kesk;
using ::testing::ElementsAre;
using testing_support::LogCapture;
using zo::vekit::String;

namespace {

// Runs a shell command with its error output dropped. A non-zero exit fails the test but does not
// end it, so later checks on the file may fail too.
std::string make(const std::string& command)
{
    EXPECT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    return command;
}

} // namespace

TEST(SampleLoader, WaveFilesLoadThroughTheWavReader)
{
    ScratchFolder dir;
    const std::vector<int16_t> frames = stream_test::rampFrames(70000); // more than one 65536-frame chunk
    const std::string path = dir / "clip.WAV";
    stream_test::writeWave(path, frames);
    SampleData sample(3);
    ASSERT_TRUE(loadSampleData(String(path), sample, true));
    EXPECT_EQ(sample.GetLength(), 70000);
    EXPECT_EQ(sample.GetSampleRate(), 44100);
    EXPECT_EQ(sample.GetByteLength(), 70000 * 4);
    // Filled bytes count two per frame whatever the channels: 140000 here, against a byte length
    // of 280000 for 16-bit stereo.
    EXPECT_EQ(sample.FilledBytes(), 70000 * 2);
    std::vector<int32_t> left(100), right(100);
    // Frames 69950 to 70049 reach 50 past the end. The read still succeeds, with 50 real samples
    // followed by zeros.
    ASSERT_TRUE(sample.ReadFrames(69950, 100, false, 0, left.data(), false, 1.0f));
    ASSERT_TRUE(sample.ReadFrames(69950, 100, true, 0, right.data(), false, 1.0f));
    for (int i = 0; i < 50; ++i) {
        // Stored 16-bit samples come out multiplied by 512, so 100 reads as 51200. The source is
        // interleaved, left at even and right at odd indexes.
        EXPECT_EQ(left[i], frames[(69950 + i) * 2] * 512);
        EXPECT_EQ(right[i], frames[(69950 + i) * 2 + 1] * 512);
    }
    EXPECT_EQ(left[50], 0);

    // Only the length and format without loadData.
    SampleData header(4);
    ASSERT_TRUE(loadSampleData(String(path), header, false));
    EXPECT_EQ(header.GetLength(), 70000);
    EXPECT_EQ(header.AllocatedBytes(), 0);
}

TEST(SampleLoader, InMemoryReadBeforeTheStartGivesZerosFirst)
{
    ScratchFolder dir;
    std::vector<int16_t> mono(50);
    for (int i = 0; i < 50; ++i)
        mono[i] = static_cast<int16_t>(100 + i);
    const std::string path = dir / "mono.wav";
    stream_test::writeWave(path, mono, 1);
    SampleData sample;
    ASSERT_TRUE(loadSampleData(String(path), sample, true));
    EXPECT_EQ(sample.GetChannels(), 1);
    // Filled with 7 so that the leading zeros must have been written by the read.
    std::vector<int32_t> dst(20, 7);
    {
        testing_support::AllocationGuard guard;
        // Position -10 puts frame 0 at dst[10], which is 100 * 512 = 51200. The guard's scope
        // holds just this read, which must not allocate.
        ASSERT_TRUE(sample.ReadFrames(-10, 20, true, 0, dst.data(), false, 1.0f));
        EXPECT_EQ(guard.count(), 0u);
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(dst[i], 0);
        EXPECT_EQ(dst[10 + i], (100 + i) * 512); // the right channel of mono is the left
    }
}

TEST(SampleLoader, DecodesOtherFormatsAndRefusesOgg)
{
    LogCapture log;
    ScratchFolder dir;
    const std::string flac = dir / "tone48k.flac";
    // One second at 48000 Hz, so the 44100 frames expected below show that loading converts the
    // rate.
    make("sox -n -r 48000 -c 2 -b 16 " + flac + " synth 48000s sine 440");
    const std::string mp3 = dir / "tone.mp3";
    make("ffmpeg -nostdin -v quiet -f lavfi -i sine=frequency=440:duration=1 -ac 2 " + mp3);
    const std::string ogg = dir / "tone.OGG";
    // The copy holds valid FLAC data, so its refusal must come from the name and not from a failed
    // decode.
    make("cp " + flac + " " + ogg);

    SampleData decoded;
    log.take();
    ASSERT_TRUE(loadSampleData(String(flac), decoded, true));
    // The length is a developer's line on standard error, not the log's.
    EXPECT_THAT(log.take(), ElementsAre());
    EXPECT_EQ(decoded.GetLength(), 44100);
    EXPECT_EQ(decoded.GetSampleRate(), 44100);
    EXPECT_EQ(decoded.FilledBytes(), 44100 * 2);

    SampleData fromMp3;
    ASSERT_TRUE(loadSampleData(String(mp3), fromMp3, true));
    // MP3 works in fixed-size frames and adds padding, so the decoded length is only near one
    // second.
    EXPECT_NEAR(static_cast<double>(fromMp3.GetLength()), 44100.0, 2000.0);
    EXPECT_GT(fromMp3.FilledBytes(), 40000 * 2);
    EXPECT_TRUE(log.take().empty());

    // The other names have no file behind them. Refusal leaves the log empty, unlike the failed
    // opens below, which each log a line.
    for (const char* name : { "tone.OGG", "a.ogg", "b.Oga", "c.ogv", "d.OGX" }) {
        SampleData refused;
        EXPECT_FALSE(loadSampleData(String((dir / name).c_str()), refused, true)) << name;
    }
    EXPECT_TRUE(log.take().empty());

    const std::string junk = dir.write("junk.mp3", std::string(5000, '\x33'));
    SampleData corrupt;
    EXPECT_FALSE(loadSampleData(String(junk), corrupt, true));
    EXPECT_THAT(log.take(), ElementsAre("Failed to open URL " + junk + "\n"));
    const std::string empty = dir.write("empty.m4a", "");
    EXPECT_FALSE(loadSampleData(String(empty), corrupt, false));
    EXPECT_THAT(log.take(), ElementsAre("Failed to open URL " + empty + "\n"));
    // A missing WAV file is an expected cache miss: a debug line on standard
    // error, nothing in the log.
    testing_support::OutputCapture debug(stderr);
    EXPECT_FALSE(loadSampleData(String((dir / "broken.wav").c_str()), corrupt, false));
    EXPECT_NE(debug.stop().find("Unable to read WAV file"), std::string::npos);
    EXPECT_TRUE(log.take().empty());
}

TEST(SampleLoader, InfoOfWaveAndOtherFiles)
{
    using namespace wav_bytes;
    ScratchFolder dir;
    std::vector<int64_t> many;
    // More markers than SampleInfo keeps: of 1100, the first 1023 stay, the last being 1022 * 2000
    // = 2044000.
    for (int i = 0; i < 1100; ++i)
        many.push_back(i * 2000);
    const std::string path = dir / "info.wav";
    // Two 16-bit values in stereo make one frame, yet the loop end of 900 is reported as stored,
    // not cut to the length.
    writeFile(path, riff(fmt(2, 22050, 16) + smpl(1, { { 100, 900 } }) + acid(8, 62) + strc(many) + data16({ 1, 2 })));
    SampleInfo info;
    ASSERT_TRUE(loadSampleInfo(String(path), info));
    EXPECT_EQ(info.loopStart, 100);
    EXPECT_EQ(info.loopEnd, 900);
    EXPECT_EQ(info.beatCount, 8);
    EXPECT_EQ(info.rootNote, 62);
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(info.markerCount, 1023);
    EXPECT_EQ(info.markers[1022], 1022 * 2000);

    const std::string flac = dir / "t.flac";
    make("sox -n -r 48000 -c 1 -b 16 " + flac + " synth 0.1 sine 440");
    SampleInfo other;
    ASSERT_TRUE(loadSampleInfo(String(flac), other));
    // Info gives the file's own rate, whereas loading the 48000 Hz file above gave 44100.
    EXPECT_EQ(other.sampleRate, 48000);
    EXPECT_EQ(other.loopStart, 0);
    EXPECT_EQ(other.loopEnd, 0);
    EXPECT_FALSE(loadSampleInfo(String((dir / "none.flac").c_str()), other));
}
