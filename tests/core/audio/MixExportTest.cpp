/*
 * Exports WAV files to Ogg Vorbis and decodes the results again to compare length, rate, tag and
 * signal. The first tests call the encoder directly on the test's thread with a shared state
 * object; the later ones go through the class that runs it in the background, so they poll until
 * it has stopped before looking at the outcome. Refused input, unwritable output, cancelling and
 * destruction during a run are covered too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <vorbis/vorbisfile.h>

#include "StreamTestFiles.h"
#include "WavBytes.h"
#include "core/audio/recording/MixExport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using namespace zo::kesk;

namespace {

// Everything the tests compare, copied out so that it outlives the decoder. When opened is false
// the other fields keep their defaults, which tells a missing file from an empty stream.
struct Decoded {
    bool opened = false;
    int channels = 0;
    long rate = 0;
    int64_t frames = 0;
    std::vector<std::string> comments;
    std::vector<float> left, right;
};

// Decodes an Ogg Vorbis file with libvorbisfile.
Decoded decode(const std::string& path)
{
    Decoded out;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return out;
    out.opened = true;
    vorbis_info* info = ov_info(&file, -1);
    out.channels = info->channels;
    out.rate = info->rate;
    // The -1 asks for the total over the whole file instead of a single logical stream.
    out.frames = ov_pcm_total(&file, -1);
    vorbis_comment* comment = ov_comment(&file, -1);
    // Vorbis comments carry their own lengths, so each string is built from pointer and length and
    // not up to a terminating zero.
    for (int i = 0; i < comment->comments; ++i)
        out.comments.emplace_back(comment->user_comments[i], static_cast<size_t>(comment->comment_lengths[i]));
    float** pcm = nullptr;
    int section = 0;
    long n;
    // Returns the number of frames decoded, 0 at the end and a negative value on an error, so both
    // end the loop. The sample buffers belong to the decoder and are reused by later calls, hence
    // the copy.
    while ((n = ov_read_float(&file, &pcm, 1024, &section)) > 0) {
        for (long i = 0; i < n; ++i) {
            out.left.push_back(pcm[0][i]);
            // A one-channel stream fills both sides, so left and right have equal lengths.
            out.right.push_back(pcm[info->channels > 1 ? 1 : 0][i]);
        }
    }
    // Frees the decoder and also closes the file that ov_fopen opened.
    ov_clear(&file);
    return out;
}

zo::vekit::String str(const std::string& s)
{
    return zo::vekit::String(s);
}

} // namespace

TEST(MixExport, EncodesInPassesOf1024WithTheTag)
{
    testing_support::ScratchFolder folder;
    stream_test::writeWave(folder / "mix.wav", stream_test::sineFrames(2500));
    MixExportState state;
    std::vector<int32_t> passes;
    EXPECT_TRUE(encodeMixToOgg(state, str(folder / "mix.wav"), str(folder / "mix.ogg"), &passes));
    // 2500 frames split into 1024 + 1024 + 452; the final pass of 0 marks the end of the input and
    // closes the stream.
    EXPECT_EQ(passes, (std::vector<int32_t> { 1024, 1024, 452, 0 }));
    EXPECT_FALSE(state.running.load());
    EXPECT_NEAR(state.progress.load(), 2048.0f / 2500.0f, 1e-6f); // the last audio pass's start, not 1

    const Decoded ogg = decode(folder / "mix.ogg");
    ASSERT_TRUE(ogg.opened);
    EXPECT_EQ(ogg.channels, 2);
    EXPECT_EQ(ogg.rate, 44100);
    // The length is exact although Vorbis codes in blocks, because the end position stored in the
    // stream trims the last one.
    EXPECT_EQ(ogg.frames, 2500);
    EXPECT_EQ(ogg.comments, (std::vector<std::string> { "Encoded by=TurnovaDJ" }));
    // The sine of amplitude 16000 comes back near 16000 / 32768.
    float peak = 0.0f;
    for (float v : ogg.left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 16000.0f / 32768.0f, 0.05f);
}

TEST(MixExport, EmptyWrongRateAndMonoFiles)
{
    testing_support::ScratchFolder folder;
    wav_bytes::writeFile(folder / "empty.wav", wav_bytes::riff(wav_bytes::fmt(2, 44100, 16) + wav_bytes::data16({})));
    MixExportState state;
    std::vector<int32_t> passes;
    encodeMixToOgg(state, str(folder / "empty.wav"), str(folder / "empty.ogg"), &passes);
    // With no audio there is just the closing pass, and the result is still a valid file.
    EXPECT_EQ(passes, (std::vector<int32_t> { 0 }));
    const Decoded empty = decode(folder / "empty.ogg");
    EXPECT_TRUE(empty.opened); // headers and the end of the stream only
    EXPECT_EQ(empty.frames, 0);

    using namespace wav_bytes;
    writeFile(folder / "48k.wav", riff(fmt(2, 48000, 16) + data16(std::vector<int16_t>(2000, 100))));
    EXPECT_FALSE(encodeMixToOgg(state, str(folder / "48k.wav"), str(folder / "48k.ogg")));
    // The rate is refused before the output is created, so no stub is left behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "48k.ogg"));
    EXPECT_FALSE(encodeMixToOgg(state, str(folder / "missing.wav"), str(folder / "missing.ogg")));
    EXPECT_FALSE(state.running.load());

    // A one-channel recording plays on both channels at its own speed.
    std::vector<int16_t> mono(4410);
    // 441 Hz at 44100 samples per second is 100 samples per cycle, so the window from 1000 to 1099
    // compared below spans one whole cycle.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / 44100.0));
    writeFile(folder / "mono.wav", riff(fmt(1, 44100, 16) + data16(mono)));
    ASSERT_TRUE(encodeMixToOgg(state, str(folder / "mono.wav"), str(folder / "mono.ogg")));
    const Decoded ogg = decode(folder / "mono.ogg");
    // One output frame per input sample; reading the mono data as stereo pairs would give 2205.
    EXPECT_EQ(ogg.frames, 4410);
    ASSERT_EQ(ogg.left.size(), 4410u);
    // Vorbis is lossy, so samples are compared within a tolerance, well away from both ends of the
    // file.
    for (size_t i = 1000; i < 1100; ++i) {
        EXPECT_NEAR(ogg.left[i], ogg.right[i], 0.02f);
        EXPECT_NEAR(ogg.left[i], mono[i] / 32768.0f, 0.05f);
    }
}

// An output that cannot be made (its folder is missing) or written whole (a
// full disk) fails the export with a log line saying why; the state says so
// until the next start, and nothing is left (the device is not removed).
TEST(MixExport, AnOutputThatCannotBeWrittenFailsTheExport)
{
    testing_support::ScratchFolder folder;
    stream_test::writeWave(folder / "mix.wav", stream_test::sineFrames(44100 * 3));
    testing_support::LogCapture log;
    MixExportState state;
    EXPECT_FALSE(encodeMixToOgg(state, str(folder / "mix.wav"), str(folder / "missing/mix.ogg")));
    EXPECT_TRUE(state.failed.load());
    EXPECT_TRUE(log.waitFor("MixExport: " + (folder / "missing/mix.ogg") + " could not be created: "));
    // This device opens normally but fails writes with a disk-full error; it is absent on some
    // systems, so this part is conditional.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(encodeMixToOgg(state, str(folder / "mix.wav"), str("/dev/full")));
        EXPECT_TRUE(state.failed.load());
        // The expected text stops before the verb, so the failure may be reported from whichever
        // step notices it.
        EXPECT_TRUE(log.waitFor("MixExport: /dev/full could not be "));
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
    // The same state object is used again, which shows that an earlier failure does not stick to a
    // later export.
    EXPECT_TRUE(encodeMixToOgg(state, str(folder / "mix.wav"), str(folder / "mix.ogg")));
    EXPECT_FALSE(state.failed.load());

    MixExport mixExport;
    // Start succeeds even though the folder is missing, because the output is opened by the
    // background run; the failure shows up only once that has ended.
    ASSERT_TRUE(mixExport.Start(str(folder / "mix.wav"), str(folder / "missing/mix.ogg")));
    ASSERT_TRUE(stream_test::waitFor([&] { return !mixExport.IsRunning(); }));
    EXPECT_TRUE(mixExport.HasFailed());
    ASSERT_TRUE(mixExport.Start(str(folder / "mix.wav"), str(folder / "again.ogg")));
    EXPECT_FALSE(mixExport.HasFailed()) << "not while running";
    ASSERT_TRUE(stream_test::waitFor([&] { return !mixExport.IsRunning(); }));
    EXPECT_FALSE(mixExport.HasFailed());
    EXPECT_TRUE(std::filesystem::exists(folder / "again.ogg"));
}

TEST(MixExport, CancelRemovesTheOutputAndASecondStartIsRefused)
{
    testing_support::LogCapture log;
    testing_support::ScratchFolder folder;
    // A minute of audio keeps the export busy long enough for the second start and the cancel to
    // hit it while it runs.
    stream_test::writeWave(folder / "long.wav", stream_test::sineFrames(44100 * 60));
    MixExport mixExport;
    ASSERT_TRUE(mixExport.Start(str(folder / "long.wav"), str(folder / "long.ogg")));
    EXPECT_TRUE(mixExport.IsRunning());
    EXPECT_FALSE(mixExport.Start(str(folder / "long.wav"), str(folder / "other.ogg")));
    EXPECT_EQ(log.count("an export is running"), 1);
    // Waiting for some progress makes sure the cancel lands in the middle of encoding, with an
    // output to remove and a progress value above 0.
    ASSERT_TRUE(stream_test::waitFor([&] { return mixExport.GetProgress() > 0.0f; }));
    mixExport.Cancel();
    ASSERT_TRUE(stream_test::waitFor([&] { return !mixExport.IsRunning(); }));
    EXPECT_FALSE(std::filesystem::exists(folder / "long.ogg"));
    EXPECT_FALSE(std::filesystem::exists(folder / "other.ogg"));
    // The cancel request is cleared when the run ends, so it cannot carry over to the next export.
    EXPECT_FALSE(mixExport.IsCancelPending());
    // Progress stays where the cancelled run stopped; it neither returns to 0 nor jumps to 1.
    const float progress = mixExport.GetProgress();
    EXPECT_GT(progress, 0.0f);
    EXPECT_LT(progress, 1.0f);
    mixExport.Cancel(); // not running: nothing to cancel
    EXPECT_FALSE(mixExport.IsCancelPending());
    EXPECT_FLOAT_EQ(mixExport.GetProgress(), progress);
}

TEST(MixExport, StopJoinsARunningExport)
{
    testing_support::ScratchFolder folder;
    stream_test::writeWave(folder / "long.wav", stream_test::sineFrames(44100 * 30));
    {
        MixExport mixExport;
        ASSERT_TRUE(mixExport.Start(str(folder / "long.wav"), str(folder / "long.ogg")));
        // Destroyed while running: cancelled and joined, never detached.
    }
    // Checked right after the scope closes without polling: the file can be relied on to be gone
    // only because the destructor waits for the thread.
    EXPECT_FALSE(std::filesystem::exists(folder / "long.ogg"));
}
