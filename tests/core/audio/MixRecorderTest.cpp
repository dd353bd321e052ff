/*
 * Drives recording through the sampler with an offline driver, so audio advances only when a test
 * renders buffers and frame counts come out exact. A recording is prepared, begun at a sample
 * position, fed by rendering, stopped and then finished, while the WAV and its plot are written in
 * the background and have to be polled for. The last two tests append captured frames directly,
 * without rendering.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "SamplerFixture.h"
#include "StreamTestFiles.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/recording/MixRecorder.h"
#include "core/audio/sampler/SampleData.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/WaveFile.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using namespace zo::kesk;
using zo::platform::audio::OfflineAudioDriver;
using zo::platform::audio::OfflineDeviceConfig;

namespace {

using RecorderFixture = SamplerFixture;

// The frames of a finalised WAV file once the streamer has written it.
int64_t framesWhenFinal(const std::string& path, int64_t expected)
{
    // Stays -1 if the file never opens; otherwise the last count seen is returned, so a failed
    // comparison shows how far the file got.
    int64_t frames = -1;
    stream_test::waitFor([&] {
        WaveFile file;
        if (!file.Open(zo::vekit::String(path)))
            return false;
        frames = file.Frames();
        return frames == expected;
    });
    return frames;
}

} // namespace

TEST(MixRecorder, LengthsRoundToWholeBars)
{
    struct Case {
        int64_t written, unit, limit, length;
    };
    // 1000000 / 88200 is 11.3, so the length goes up to 12 units, 1058400. An overrun of 10 frames
    // past a whole unit is kept as it is, but 11 frames round up to the next one. Unit 0 turns
    // rounding off, limit 0 means no limit, and a limit is applied after rounding, as with 900000.
    for (const Case& c : { Case { 1000000, 88200, 0, 1058400 }, Case { 882000, 88200, 0, 882000 },
             Case { 882010, 88200, 0, 882010 }, Case { 882011, 88200, 0, 970200 }, Case { 5000, 0, 0, 5000 },
             Case { 5000, 0, 3000, 3000 }, Case { 1000000, 88200, 900000, 900000 } })
        EXPECT_EQ(MixRecorder::RoundLength(c.written, c.unit, c.limit), c.length) << c.written << " " << c.limit;
}

TEST(MixRecorder, OutputRecordingIsFinishedOnceAndFinalised)
{
    RecorderFixture f;
    const std::string path = f.folder / "mix.wav";
    const AssetResID id(7, 10);
    const uint32_t slot = f.startRecording("mix.wav", 0, id);
    f.engine.recordOutput = true;
    f.driver().render(1);
    const int64_t start = f.now() + 100; // inside the next buffer: written from there on
    f.sampler().BeginRecording(start);
    EXPECT_EQ(f.sampler().GetRecorder()->GetStart(), start);
    f.driver().render(10);
    // Stopping is a request that takes effect with the audio: the buffer rendered after it is
    // still written in full, which makes 11 buffers less the 100 skipped frames, 2716 in all.
    f.sampler().StopRecording();
    f.driver().render(1);
    AssetResID finished;
    EXPECT_TRUE(f.sampler().PollRecordingFinished(finished));
    EXPECT_EQ(finished, id);
    // Polling hands the finished recording out once and then forgets it.
    EXPECT_FALSE(f.sampler().PollRecordingFinished(finished));
    const int64_t written = f.sampler().GetRecorder()->GetWritten();
    EXPECT_EQ(written, 11 * 256 - 100);

    int64_t length = 0;
    f.sampler().FinishRecording(written, length);
    EXPECT_EQ(length, written);
    EXPECT_EQ(framesWhenFinal(path, written), written);
    WaveFile file;
    ASSERT_TRUE(file.Open(zo::vekit::String(path)));
    EXPECT_EQ(file.BeatCount(), 4);
    // Finishing has given back the recorder's hold on the sample.
    EXPECT_EQ(f.sampler().GetSample(slot)->referenceCount, 0);
    f.sampler().BuildRecordingPlot(zo::vekit::String(path));
    // The recording gets its plot like an imported track; the plot streamer
    // writes its blocks after the build has handed them over.
    const auto plot = f.folder / "mix.plot";
    EXPECT_TRUE(stream_test::waitFor([&] {
        std::error_code error;
        // file_size returns the largest possible value when the file is missing, which would pass
        // the size test, so the error code has to be checked after it.
        return !f.sampler().IsBuildingRecordingPlot() && std::filesystem::file_size(plot, error) > 0 && !error;
    }));
}

TEST(MixRecorder, InputRecordingStartsTwoBuffersLater)
{
    OfflineDeviceConfig config;
    config.inputChannels = 2;
    config.bufferFrames = 512;
    RecorderFixture f(config);
    f.driver().render(1);
    f.startRecording("in.wav", 0, AssetResID(8, 10));
    const int64_t t = f.now();
    f.sampler().BeginRecording(t);
    // Two buffers of 512 frames shift the start by 1024, so the first two rendered buffers write
    // nothing and the third writes 512.
    EXPECT_EQ(f.sampler().GetRecorder()->GetStart(), t + 1024);
    f.driver().render(2);
    EXPECT_EQ(f.sampler().GetRecorder()->GetWritten(), 0);
    f.driver().render(1);
    EXPECT_EQ(f.sampler().GetRecorder()->GetWritten(), 512);
    f.sampler().StopRecording();
    f.driver().render(1);
}

TEST(MixRecorder, LimitStopsTheRecordingByItself)
{
    RecorderFixture f;
    f.startRecording("l.wav", 1000, AssetResID(9, 10));
    f.engine.recordOutput = true;
    f.sampler().BeginRecording(f.now());
    // Eight buffers offer 2048 frames; the limit falls inside the fourth, and writing ends at
    // exactly 1000 with no stop call.
    f.driver().render(8);
    AssetResID finished;
    EXPECT_TRUE(f.sampler().PollRecordingFinished(finished));
    EXPECT_EQ(f.sampler().GetRecorder()->GetWritten(), 1000);
    EXPECT_FALSE(f.sampler().GetRecorder()->IsRecording());
}

TEST(MixRecorder, BeginWithoutBuffersEndsTheRunningRecordingAtOnce)
{
    testing_support::LogCapture log;
    RecorderFixture f;
    f.startRecording("h.wav", 0, AssetResID(3, 10));
    f.sampler().BeginRecording(f.now());
    // Ending a recording normally needs a rendered buffer. With the device paused none arrives, so
    // the second begin must end the first recording itself, and the time bound shows that it does
    // not wait long for audio.
    f.engine.PauseDevice(); // no buffers flow
    const auto before = std::chrono::steady_clock::now();
    f.sampler().BeginRecording(f.now());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(400));
    EXPECT_EQ(log.count("no audio buffers"), 1);
    EXPECT_TRUE(f.sampler().GetRecorder()->IsRecording());
    AssetResID finished;
    EXPECT_TRUE(f.sampler().PollRecordingFinished(finished)); // the first one ended
}

TEST(SynthEngineCapture, KeptCaptureLeavesTheWaveAndItsPlot)
{
    RecorderFixture f;
    const std::string path = f.folder / "track.wav";
    const AssetResID id(11, 1);
    ASSERT_TRUE(f.sampler().BeginCapture(zo::vekit::String(path), id, false, 1.0));
    EXPECT_FALSE(f.sampler().BeginCapture(zo::vekit::String(path), id, false, 1.0)); // one at a time
    const auto frames = stream_test::rampFrames(44100);
    // Appending happens on a thread of its own, joined before the capture ends so that no append
    // can overlap EndCapture. The empty append adds nothing.
    std::thread import([&] {
        f.sampler().AppendCapture(nullptr, 0);
        f.sampler().AppendCapture(frames.data(), 40000);
        // The data is interleaved stereo, so frame 40000 starts at element 80000; 40000 + 4100
        // gives the 44100 frames expected.
        f.sampler().AppendCapture(frames.data() + 80000, 4100);
    });
    import.join();
    f.sampler().EndCapture(true);
    EXPECT_EQ(framesWhenFinal(path, 44100), 44100);
    EXPECT_TRUE(stream_test::waitFor([&] { return std::filesystem::exists(f.folder / "track.plot"); }));
    uint32_t slot = 0;
    ASSERT_TRUE(f.sampler().FindSampleSlot(id, slot));
    EXPECT_EQ(f.sampler().GetSample(slot)->GetLength(), 44100);
}

TEST(SynthEngineCapture, DiscardedCaptureIsFinalisedEmptyWithoutPlot)
{
    RecorderFixture f;
    const std::string path = f.folder / "gone.wav";
    const AssetResID id(12, 1);
    ASSERT_TRUE(f.sampler().BeginCapture(zo::vekit::String(path), id, false, 2.0));
    const auto frames = stream_test::rampFrames(30000);
    std::thread import([&] { f.sampler().AppendCapture(frames.data(), 30000); });
    import.join();
    f.sampler().EndCapture(false);
    // Discarding leaves a valid WAV with no frames, while the sample in its slot still reports the
    // 30000 that were appended.
    EXPECT_EQ(framesWhenFinal(path, 0), 0);
    EXPECT_TRUE(stream_test::waitFor([&] { return !std::filesystem::exists(f.folder / "gone.plot"); }));
    uint32_t slot = 0;
    ASSERT_TRUE(f.sampler().FindSampleSlot(id, slot));
    EXPECT_EQ(f.sampler().GetSample(slot)->GetLength(), 30000);
    EXPECT_EQ(f.sampler().GetSample(slot)->referenceCount, 0);
    EXPECT_FALSE(f.sampler().BeginCapture(zo::vekit::String(""), id, false, 1.0));
}
