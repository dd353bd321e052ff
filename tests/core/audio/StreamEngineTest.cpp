#include <dirent.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "StreamTestFiles.h"
#include "WavBytes.h"
#include "core/audio/stream/CStreamEngine.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HeldOpen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToneAnalysis.h"

using testing_support::ScratchFolder;

using namespace zo::kesk;
using namespace stream_test;
using testing_support::LogCapture;
using zo::vekit::String;

namespace {

std::set<std::string> threadNames()
{
    std::set<std::string> names;
    DIR* dir = ::opendir("/proc/self/task");
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name))
            names.insert(name);
    }
    if (dir)
        ::closedir(dir);
    return names;
}

StreamReadRequest timedRequest(uint32_t wave, int64_t position, float rate, int32_t tag = 0)
{
    StreamReadRequest request;
    request.wave = wave;
    request.position = position;
    request.rate = rate;
    request.tag = tag;
    request.kind = StreamReadRequest::kTimed;
    return request;
}

// Reads one channel as the sampler does, in 128-frame pieces; a miss is
// retried after a millisecond, so the result is what a patient voice hears.
std::vector<int32_t> readChannel(StreamEngineMgr& mgr, uint32_t wave, int64_t frames, bool right, float rate)
{
    std::vector<int32_t> out(static_cast<size_t>(frames));
    for (int64_t p = 0; p < frames; p += 128) {
        const int64_t n = std::min<int64_t>(128, frames - p);
        waitFor([&] { return mgr.ReadSamples(wave, p, n, right, 0, out.data() + p, false, rate); });
    }
    return out;
}

class StreamEngineMgrTest : public ::testing::Test {
protected:
    void SetUp() override { mgr.Start(); }
    void TearDown() override { mgr.Stop(); }
    StreamEngineMgr mgr;
    ScratchFolder dir;
};

} // namespace

TEST_F(StreamEngineMgrTest, StartsThreeNamedWorkersAndStopJoinsThem)
{
    EXPECT_EQ(mgr.DeckStreamer(0)->Name(), "Deck Streamer A");
    EXPECT_EQ(mgr.DeckStreamer(1)->Name(), "Deck Streamer B");
    EXPECT_EQ(mgr.CaptureStreamer()->Name(), "Capture Streamer");
    EXPECT_EQ(mgr.DeckStreamer(0)->BufferCount(), 400u);
    EXPECT_EQ(mgr.DeckStreamer(1)->BufferCount(), 400u);
    EXPECT_EQ(mgr.CaptureStreamer()->BufferCount(), 48u);
    EXPECT_EQ(mgr.CaptureStreamer()->WorkerThread().name(), "Capture Streamer");
    ASSERT_TRUE(waitFor([&] { return mgr.CaptureStreamer()->IsRunning(); }));
    const std::set<std::string> names = threadNames();
    EXPECT_TRUE(names.count("Deck Streamer A"));
    EXPECT_TRUE(names.count("Deck Streamer B"));
    EXPECT_TRUE(names.count("Capture Streame"));
    mgr.Stop();
    EXPECT_FALSE(threadNames().count("Deck Streamer A"));
    EXPECT_EQ(mgr.DeckStreamer(0), nullptr);
}

// A streamer slow to end (its worker stuck opening a file on a disk that
// does not answer) does not keep the others running: all are told to end at once, so
// the stop waits for the slowest one instead of for each in turn.
TEST_F(StreamEngineMgrTest, StopTellsEveryWorkerBeforeJoiningAny)
{
    // An empty file whose open waits, as on a disk that does not answer.
    const std::string hung = dir / "hung.wav";
    std::ofstream(hung).close();
    testing_support::HeldOpen held(hung);
    // Told by the workers' threads, not by the engines, which the stop deletes.
    const auto running = [](const char* name) { return threadNames().count(name) == 1; };
    ASSERT_TRUE(waitFor([&] { return running("Deck Streamer B") && running("Capture Streame"); }));
    mgr.OpenDeckWave(String(hung.c_str()), 3, false);
    ASSERT_TRUE(held.openerWaits());
    std::thread stopping([this] { mgr.Stop(); });
    const bool othersEnded = waitFor([&] { return !running("Deck Streamer B") && !running("Capture Streame"); });
    const bool slowOneRunning = running("Deck Streamer A");
    // Lets streamer A's open return (an empty file, refused) and its stop end.
    held.release();
    stopping.join();
    EXPECT_TRUE(othersEnded);
    EXPECT_TRUE(slowOneRunning);
    EXPECT_EQ(mgr.DeckStreamer(0), nullptr);
    EXPECT_EQ(mgr.CaptureStreamer(), nullptr);
}

TEST_F(StreamEngineMgrTest, ReadsAtRateOneBitExactColdThenWarm)
{
    const int64_t frames = 3 * 2200 + 517;
    const std::vector<int16_t> ramp = rampFrames(frames);
    const std::string path = dir / "ramp.wav";
    writeWave(path, ramp);
    mgr.OpenDeckWave(String(path), 7, false);

    // Cold: nothing is loaded, the destination is zeroed, read-ahead is posted.
    std::vector<int32_t> dst(128, 42);
    ASSERT_TRUE(waitFor([&] { return mgr.DeckStreamer(0)->IsWaveOpen(7); }));
    std::fill(dst.begin(), dst.end(), 42);
    const bool cold = mgr.ReadSamples(7, 2200 * 3 + 100, 128, false, 0, dst.data(), false, 1.0f);
    if (!cold) {
        EXPECT_EQ(dst, std::vector<int32_t>(128, 0));
    }
    // The read-ahead alone loads the block.
    EXPECT_TRUE(waitFor([&] { return mgr.ReadSamples(7, 2200 * 3 + 100, 128, false, 0, dst.data(), false, 1.0f); }));

    StreamStatus status;
    mgr.RequestRead(0, timedRequest(7, 0, 1.0f, 55));
    ASSERT_TRUE(waitFor([&] {
        mgr.GetDeckStreamStatus(0, &status);
        return !status.readsOutstanding;
    }));
    EXPECT_EQ(status.tag, 55);
    EXPECT_EQ(status.rate, 1.0f);
    for (bool right : { false, true }) {
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<int32_t> out = readChannel(mgr, 7, frames, right, 1.0f);
            for (int64_t i = 0; i < frames; ++i)
                ASSERT_EQ(out[static_cast<size_t>(i)], ramp[static_cast<size_t>(i) * 2 + right] * 512) << i;
        }
    }
    // Past the last frame of the file the block holds zeros.
    ASSERT_TRUE(mgr.ReadSamples(7, frames, 10, false, 0, dst.data(), false, 1.0f));
    EXPECT_EQ(dst[0], 0);
    // Other deck numbers read nothing; deck 1 falls back to streamer A.
    EXPECT_FALSE(mgr.ReadSamples(7, 0, 10, false, 2, dst.data(), false, 1.0f));
    EXPECT_TRUE(mgr.ReadSamples(7, 0, 10, false, 1, dst.data(), false, 1.0f));
    EXPECT_EQ(dst[0], ramp[0] * 512);
}

// A streamer that caught up has opened the file and holds each block a read
// asked for: renders on the caller's thread wait for this before a buffer.
TEST_F(StreamEngineMgrTest, CaughtUpMeansTheOpenAndEveryAskedForBlockAreDone)
{
    const std::string path = dir / "ramp.wav";
    writeWave(path, rampFrames(40 * 2200));
    CStreamEngine& streamer = *mgr.DeckStreamer(0);
    mgr.OpenDeckWave(String(path), 7, false);
    ASSERT_TRUE(waitFor([&] { return streamer.IsCaughtUp(); }));
    EXPECT_TRUE(streamer.IsWaveOpen(7));
    std::vector<int32_t> dst(128);
    for (int64_t block : { 0, 12, 31 }) {
        const int64_t position = block * 2200 + 100;
        mgr.ReadSamples(7, position, 128, false, 0, dst.data(), false, 1.0f); // asks for the block
        ASSERT_TRUE(waitFor([&] { return streamer.IsCaughtUp(); })) << block;
        EXPECT_TRUE(mgr.ReadSamples(7, position, 128, false, 0, dst.data(), false, 1.0f)) << block;
    }
    mgr.RequestRead(0, timedRequest(7, 20 * 2200, 1.0f, 9));
    ASSERT_TRUE(waitFor([&] { return streamer.IsCaughtUp(); }));
    StreamStatus status;
    mgr.GetDeckStreamStatus(0, &status);
    EXPECT_FALSE(status.readsOutstanding);
    EXPECT_EQ(status.tag, 9);
}

// An offline render holds the deck streamers while it mixes a buffer: what
// the buffer asks for is served only once they are let go, and until then a
// held streamer with reads left does not count as caught up.
TEST_F(StreamEngineMgrTest, HeldReadsWaitForTheRelease)
{
    const std::string path = dir / "ramp.wav";
    writeWave(path, rampFrames(40 * 2200));
    CStreamEngine& streamer = *mgr.DeckStreamer(0);
    mgr.OpenDeckWave(String(path), 7, false);
    ASSERT_TRUE(waitFor([&] { return streamer.IsCaughtUp(); }));
    mgr.HoldDeckReads(true);
    std::vector<int32_t> dst(128);
    const int64_t position = 12 * 2200 + 100;
    EXPECT_FALSE(mgr.ReadSamples(7, position, 128, false, 0, dst.data(), false, 1.0f)); // asks for the block
    EXPECT_FALSE(waitFor([&] { return streamer.IsCaughtUp(); }, std::chrono::milliseconds(300)));
    EXPECT_FALSE(mgr.ReadSamples(7, position, 128, false, 0, dst.data(), false, 1.0f));
    mgr.RequestRead(0, timedRequest(7, 30 * 2200, 1.0f, 9));
    // Commands still go through while reads are held.
    mgr.OpenDeckWave(String(path), 8, false);
    EXPECT_TRUE(waitFor([&] { return streamer.IsWaveOpen(8); }));

    mgr.HoldDeckReads(false);
    ASSERT_TRUE(waitFor([&] { return streamer.IsCaughtUp(); }));
    EXPECT_TRUE(mgr.ReadSamples(7, position, 128, false, 0, dst.data(), false, 1.0f));
    StreamStatus status;
    mgr.GetDeckStreamStatus(0, &status);
    EXPECT_EQ(status.tag, 9);
}

namespace {

// How many times the thread named name has been put on a CPU (from
// /proc/self/task/*/schedstat), or -1.
long timesScheduled(const std::string& name)
{
    DIR* dir = ::opendir("/proc/self/task");
    long count = -1;
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string found;
        if (!std::getline(comm, found) || found != name)
            continue;
        std::ifstream stat(task + "/schedstat");
        long long onCpu = 0, waiting = 0;
        stat >> onCpu >> waiting >> count;
        break;
    }
    if (dir)
        ::closedir(dir);
    return count;
}

} // namespace

// An idle offline render holds and lets go of the reads around every
// buffer: a streamer with nothing kept for it sleeps through the releases.
TEST_F(StreamEngineMgrTest, ReleasingIdleReadsLetsTheStreamerSleep)
{
    CStreamEngine& streamer = *mgr.DeckStreamer(0);
    ASSERT_TRUE(waitFor([&] { return streamer.IsCaughtUp(); }));
    const long before = timesScheduled("Deck Streamer A");
    if (before < 0)
        GTEST_SKIP() << "no scheduler statistics";
    constexpr int kBuffers = 200;
    for (int buffer = 0; buffer < kBuffers; ++buffer) {
        mgr.HoldDeckReads(true);
        mgr.HoldDeckReads(false);
        // A buffer's time apart, as a render paced by a sound card: each
        // release finds the worker asleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Its safety timeout wakes it twice a second at most.
    EXPECT_LT(timesScheduled("Deck Streamer A") - before, kBuffers / 4);
}

// A voice that plays on asks for the blocks ahead of it as it enters each
// one; its streamer wakes only when the read range has run several blocks
// short and loads them together, and the next blocks are there all along.
TEST_F(StreamEngineMgrTest, PlayingOnWakesTheStreamerOnceForSeveralBlocks)
{
    const std::string path = dir / "ramp.wav";
    const std::vector<int16_t> ramp = rampFrames(90 * 2200);
    writeWave(path, ramp);
    CStreamEngine& streamer = *mgr.DeckStreamer(0);
    mgr.OpenDeckWave(String(path), 7, false);
    mgr.RequestRead(0, timedRequest(7, 0, 1.0f));
    ASSERT_TRUE(waitFor([&] { return streamer.IsWaveOpen(7) && streamer.IsCaughtUp(); }));
    const long before = timesScheduled("Deck Streamer A");
    if (before < 0)
        GTEST_SKIP() << "no scheduler statistics";
    constexpr int64_t kBlocks = 60;
    std::vector<int32_t> dst(256);
    for (int64_t p = 0; p < kBlocks * 2200; p += 256) {
        // As an offline render: the streamer has served what the last
        // buffer asked for.
        ASSERT_TRUE(mgr.ReadSamples(7, p, 256, false, 0, dst.data(), false, 1.0f)) << p;
        ASSERT_EQ(dst[0], ramp[static_cast<size_t>(p) * 2] * 512) << p;
        ASSERT_TRUE(waitFor([&] { return streamer.IsCaughtUp(); })) << p;
    }
    // One wake a block would be 60; six blocks a wake, 10 (and the idle
    // timeout's).
    EXPECT_LT(timesScheduled("Deck Streamer A") - before, kBlocks / 3);
}

TEST_F(StreamEngineMgrTest, ReadOutsideTheFilledFramesZeroesAndFails)
{
    const std::string path = dir / "ramp.wav";
    writeWave(path, rampFrames(5000));
    mgr.OpenDeckWave(String(path), 3, false);
    mgr.RequestRead(0, timedRequest(3, 0, 1.0f));
    std::vector<int32_t> dst(64, 42);
    ASSERT_TRUE(waitFor([&] { return mgr.ReadSamples(3, 0, 64, false, 0, dst.data(), false, 1.0f); }));
    // Positions -2199..-1 find block 0 but lie before it.
    std::fill(dst.begin(), dst.end(), 42);
    EXPECT_FALSE(mgr.ReadSamples(3, -10, 64, false, 0, dst.data(), false, 1.0f));
    EXPECT_EQ(dst, std::vector<int32_t>(64, 0));
    EXPECT_FALSE(mgr.ReadSamples(512, 0, 64, false, 0, dst.data(), false, 1.0f));
}

TEST_F(StreamEngineMgrTest, StretchedReadsKeepPitchAndScaleLength)
{
    const int64_t frames = 44100;
    const std::string path = dir / "sine.wav";
    writeWave(path, sineFrames(frames));
    mgr.OpenDeckWave(String(path), 9, false);
    for (float rate : { 0.75f, 0.95f, 1.25f }) {
        SCOPED_TRACE(rate);
        mgr.InvalidateReads(9, 0);
        mgr.RequestRead(0, timedRequest(9, 0, rate));
        const auto stretched = static_cast<int64_t>(frames / rate);
        const std::vector<int32_t> out = readChannel(mgr, 9, stretched + 4400, false, rate);
        EXPECT_NEAR(tone_analysis::dominantFrequency(out, 2048, 16384, 900, 1100), 1000.0, 20.0);
        EXPECT_NEAR(static_cast<double>(tone_analysis::soundingLength(out, 8000 << 9)), static_cast<double>(stretched),
            stretched * 0.01);
        // The blend across each block start leaves no hole: the level stays up.
        // Checked where the stretcher keeps its phases (rates 0.9 to 1.1):
        // elsewhere it resets them on what it takes for transients, and a
        // steady tone may dip anywhere, at a block start or not.
        if (rate < 0.9f || rate > 1.1f)
            continue;
        for (int64_t block = 1; block < stretched / 2200 - 1; ++block) {
            int32_t peak = 0;
            for (int64_t i = block * 2200; i < block * 2200 + 255; ++i)
                peak = std::max(peak, std::abs(out[static_cast<size_t>(i)]));
            ASSERT_GT(peak, 12000 << 9) << block;
        }
    }
}

TEST_F(StreamEngineMgrTest, RecordsPadsAndTruncatesThenReopensUnderTheSameWave)
{
    struct Row {
        int64_t recorded, length;
    };
    for (const Row row : { Row { 30000, 33333 }, Row { 30000, 12345 }, Row { 30000, 30000 } }) {
        SCOPED_TRACE(row.length);
        const std::string path = dir / ("rec" + std::to_string(row.length) + ".wav");
        ASSERT_TRUE(mgr.ReplaceImportWave(String(path), 20, 2));
        // A capture call that finds no write buffer ready yet is counted as
        // lost and retried below, so a busy machine may count some: the
        // recording must be whole all the same.
        std::thread producer([&] {
            std::vector<int32_t> left(512), right(512);
            for (int64_t p = 0; p < row.recorded; p += 512) {
                const int64_t n = std::min<int64_t>(512, row.recorded - p);
                for (int64_t i = 0; i < n; ++i) {
                    left[i] = static_cast<int32_t>((p + i) % 30000) << 9;
                    right[i] = -left[i];
                }
                while (!mgr.ConsumeCaptureStereo(20, p, left.data(), right.data(), n))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        producer.join();
        mgr.FinalizeWave(20, row.length, 64);
        ASSERT_TRUE(waitFor([&] { return mgr.CaptureStreamer()->IsWaveOpen(20); }));
        WaveFile file;
        ASSERT_TRUE(file.Open(String(path)));
        ASSERT_EQ(file.Frames(), row.length);
        EXPECT_EQ(file.BeatCount(), 64);
        std::vector<int16_t> frames(static_cast<size_t>(row.length) * 2);
        file.Read(frames.data(), row.length);
        for (int64_t i = 0; i < row.length; ++i) {
            const int16_t expected = i < row.recorded ? static_cast<int16_t>(i % 30000) : 0;
            ASSERT_EQ(frames[static_cast<size_t>(i) * 2], expected) << i;
            ASSERT_EQ(frames[static_cast<size_t>(i) * 2 + 1], static_cast<int16_t>(-expected)) << i;
        }
        mgr.RemoveWave(20, false);
        ASSERT_TRUE(waitFor([&] { return !mgr.CaptureStreamer()->IsWaveOpen(20); }));
    }
}

TEST_F(StreamEngineMgrTest, RemoveWithDeleteRemovesTheFileOnce)
{
    const std::string path = dir / "gone.wav";
    writeWave(path, rampFrames(3000));
    mgr.OpenDeckWave(String(path), 4, false);
    ASSERT_TRUE(waitFor([&] { return mgr.DeckStreamer(0)->IsWaveOpen(4); }));
    mgr.RemoveWave(4, true);
    EXPECT_TRUE(waitFor([&] { return !mgr.IsFilePendingClose(String(path)); }));
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(mgr.DeckStreamer(0)->IsWaveOpen(4));
}

TEST_F(StreamEngineMgrTest, PendingCloseAnswersTrueUntilTheWorkerConsumedTheDelete)
{
    // A stopped engine never consumes the delete: the answer stays true.
    CStreamEngine engine;
    const String path((dir / "x.wav").c_str());
    engine.OpenWave(path, 1);
    EXPECT_FALSE(engine.IsPendingDelete(path));
    engine.RemoveWave(1, true, false);
    EXPECT_TRUE(engine.IsPendingDelete(path));
    EXPECT_FALSE(engine.IsPendingDelete(String("other.wav")));
}

TEST_F(StreamEngineMgrTest, ImportWritesTheInputBytes)
{
    LogCapture log;
    const std::string path = dir / "import.wav";
    const int64_t frames = 9 * 2200 + 300;
    const std::vector<int16_t> input = rampFrames(frames);
    testing_support::OutputCapture debug(stderr);
    ASSERT_TRUE(mgr.CreateImportFile(String(path), 30, 2, false));
    EXPECT_NE(debug.stop().find("CreateImportFile to deck A\n"), std::string::npos);
    std::thread importer([&] {
        for (int64_t p = 0; p < frames; p += 1000)
            mgr.WriteImportSamples(30, p, input.data() + p * 2, std::min<int64_t>(1000, frames - p));
    });
    importer.join();
    mgr.FinalizeWave(30, frames, 0);
    ASSERT_TRUE(waitFor([&] { return !mgr.IsFinalizePending(30); }));
    EXPECT_TRUE(mgr.DeckStreamer(0)->IsWaveOpen(30));
    const std::string bytes = wav_bytes::readFile(path);
    ASSERT_EQ(bytes.size(), 76u + static_cast<size_t>(frames) * 4);
    EXPECT_EQ(std::memcmp(bytes.data() + 76, input.data(), static_cast<size_t>(frames) * 4), 0);
}

// An import is readable block by block while it is written, so an open wave
// says nothing about its file being whole: the finalise is what a reader of
// the file waits for. Here the worker is held (stuck opening a file on a
// disk that does not answer) with the import's later blocks and its finalise queued behind;
// the finalise, a command, then goes before those blocks' write requests,
// which must change nothing after it: the reopened file plays to its end,
// and a file moved meanwhile (not reopened) leaves the wave closed.
TEST_F(StreamEngineMgrTest, AnImportsFileIsWholeOnlyOnceItsFinaliseIsDone)
{
    LogCapture log;
    const int64_t frames = 9 * 2200 + 300;
    const std::vector<int16_t> input = rampFrames(frames);
    // An empty file whose open waits, as on a disk that does not answer.
    const std::string hung = dir / "hung.wav";
    std::ofstream(hung).close();
    for (const bool moved : { false, true }) {
        SCOPED_TRACE(moved ? "moved" : "in place");
        const uint32_t wave = moved ? 31 : 30;
        const std::string path = dir / (std::to_string(wave) + ".wav");
        const std::string readable = moved ? dir / "moved.wav" : path;
        ASSERT_TRUE(mgr.CreateImportFile(String(path), wave, 2, false));
        mgr.WriteImportSamples(wave, 0, input.data(), 2200);
        ASSERT_TRUE(waitFor([&] { return mgr.DeckStreamer(0)->IsWaveOpen(wave); }));
        ASSERT_TRUE(waitFor([&] { return mgr.DeckStreamer(0)->IsCaughtUp(); }));
        testing_support::HeldOpen held(hung);
        mgr.OpenDeckWave(String(hung.c_str()), 3, false);
        ASSERT_TRUE(held.openerWaits());
        mgr.WriteImportSamples(wave, 2200, input.data() + 2 * 2200, frames - 2200);
        mgr.FinalizeWave(wave, frames, 0);
        EXPECT_TRUE(mgr.DeckStreamer(0)->IsWaveOpen(wave));
        EXPECT_TRUE(mgr.IsFinalizePending(wave));
        EXPECT_LT(wav_bytes::readFile(path).size(), 76u + static_cast<size_t>(frames) * 4);
        if (moved) {
            ASSERT_EQ(std::rename(path.c_str(), readable.c_str()), 0) << std::strerror(errno);
        }
        // Lets the worker's open return (an empty file, refused).
        held.release();
        ASSERT_TRUE(waitFor([&] { return !mgr.IsFinalizePending(wave); }));
        const std::string bytes = wav_bytes::readFile(readable);
        ASSERT_EQ(bytes.size(), 76u + static_cast<size_t>(frames) * 4);
        EXPECT_EQ(std::memcmp(bytes.data() + 76, input.data(), static_cast<size_t>(frames) * 4), 0);
        ASSERT_TRUE(waitFor([&] { return mgr.DeckStreamersCaughtUp(); }));
        if (moved) {
            EXPECT_FALSE(mgr.DeckStreamer(0)->IsWaveOpen(wave));
            continue;
        }
        // The last, partial block plays from the reopened file.
        mgr.RequestRead(0, timedRequest(wave, frames - 300, 1.0f));
        ASSERT_TRUE(waitFor([&] { return mgr.DeckStreamersCaughtUp(); }));
        std::vector<int32_t> tail(300);
        ASSERT_TRUE(mgr.ReadSamples(wave, frames - 300, 300, false, 0, tail.data(), false, 1.0f));
        for (int64_t i = 0; i < 300; ++i)
            ASSERT_EQ(tail[static_cast<size_t>(i)] >> 9, input[static_cast<size_t>(frames - 300 + i) * 2]) << i;
    }
}

namespace {

// The recording at path holds frames frames whose left samples count up
// from 0 (modulo 30000), without a gap or a repeated run.
void expectRampRecording(const std::string& path, int64_t frames)
{
    WaveFile file;
    ASSERT_TRUE(file.Open(String(path)));
    ASSERT_EQ(file.Frames(), frames);
    std::vector<int16_t> data(static_cast<size_t>(frames) * 2);
    file.Read(data.data(), frames);
    for (int64_t i = 0; i < frames; ++i)
        ASSERT_EQ(data[static_cast<size_t>(i) * 2], static_cast<int16_t>(i % 30000)) << i;
}

} // namespace

TEST(StreamEngine, RecordingStaysIntactWhenEveryReadBufferIsPinned)
{
    LogCapture log;
    ScratchFolder dir;
    const std::string source = dir / "source.wav";
    writeWave(source, rampFrames(100 * 2200));
    const std::string path = dir / "rec.wav";
    CStreamEngine engine;
    engine.SetName(String("Capture Streamer"));
    engine.SetCaptureEngine(true);
    engine.Start(60); // 48 reserved for the recording, 12 left for reads
    engine.OpenWave(String(source), 1);
    engine.CreateWave(String(path), 2, 2);
    // Pinned reads at two places want 18 buffers.
    StreamReadRequest pinned;
    pinned.wave = 1;
    pinned.kind = StreamReadRequest::kPinned;
    for (int64_t position : { 0, 50 * 2200 }) {
        pinned.position = position;
        engine.RequestRead(pinned);
    }
    StreamStatus status;
    ASSERT_TRUE(waitFor([&] {
        engine.GetStatus(status);
        return !status.readsOutstanding;
    }));
    const int64_t frames = 40 * 2200;
    std::vector<int32_t> left(512), right(512);
    for (int64_t p = 0; p < frames; p += 512) {
        const int64_t n = std::min<int64_t>(512, frames - p);
        for (int64_t i = 0; i < n; ++i) {
            left[i] = static_cast<int32_t>((p + i) % 30000) << 9;
            right[i] = left[i];
        }
        ASSERT_TRUE(waitFor([&] { return engine.ConsumeCapture(2, p, left.data(), right.data(), n); })) << p;
    }
    engine.FinalizeWave(2, frames, 0);
    ASSERT_TRUE(waitFor([&] { return engine.IsWaveOpen(2); }));
    engine.Stop();
    EXPECT_THAT(log.take(), ::testing::Contains("STREAM: No buffers available. taking first one\n"));
    expectRampRecording(path, frames);
}

// A capture reaching a block that has no buffer yet (the worker behind)
// takes none of its frames: the recorder offers the same position again, and
// a partial take would have counted the first blocks' frames twice or
// completed them, so that they were written away before the retry and the
// recording could never go on.
TEST(StreamEngine, ACaptureThatCannotBeTakenWholeTakesNothing)
{
    ScratchFolder dir;
    const std::string path = dir / "rec.wav";
    CStreamEngine engine;
    engine.Start(3); // blocks 0 to 2 get a buffer; block 3 only once 0 is written
    engine.CreateWave(String(path), 2, 2);
    const int64_t frames = 3 * 2200;
    std::vector<int32_t> ramp(static_cast<size_t>(frames) + 2200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int32_t>(i % 30000) << 9;
    ASSERT_TRUE(waitFor([&] { return engine.ConsumeCapture(2, 0, ramp.data(), ramp.data(), 2100); }));
    EXPECT_FALSE(engine.ConsumeCapture(2, 2100, ramp.data() + 2100, ramp.data() + 2100, 4600));
    // The worker has written away whatever a partial take completed.
    ASSERT_TRUE(waitFor([&] { return engine.IsCaughtUp(); }));
    EXPECT_TRUE(engine.ConsumeCapture(2, 2100, ramp.data() + 2100, ramp.data() + 2100, frames - 2100));
    engine.FinalizeWave(2, frames, 0);
    ASSERT_TRUE(waitFor([&] { return engine.IsWaveOpen(2); }));
    engine.Stop();
    expectRampRecording(path, frames);
}

TEST(StreamEngine, CaptureWithoutReservedBufferIsCountedAndLoggedByTheWorker)
{
    LogCapture log;
    CStreamEngine engine;
    engine.Start(16);
    std::vector<int32_t> samples(64, 1);
    EXPECT_FALSE(engine.ConsumeCapture(5, 0, samples.data(), 64));
    EXPECT_EQ(engine.LostCaptureCalls(), 1u);
    EXPECT_TRUE(waitFor([&] {
        for (const std::string& line : log.take())
            if (line == "Unable to consume capture data waveID = 5, data will be lost.\n")
                return true;
        return false;
    }));
    engine.Stop();
}

TEST_F(StreamEngineMgrTest, AudioThreadPathsAllocateNothing)
{
    const std::string path = dir / "ramp.wav";
    writeWave(path, rampFrames(3 * 2200));
    mgr.OpenDeckWave(String(path), 2, false);
    mgr.RequestRead(0, timedRequest(2, 0, 1.0f));
    std::vector<int32_t> dst(128);
    ASSERT_TRUE(waitFor([&] { return mgr.ReadSamples(2, 2100, 128, true, 0, dst.data(), true, 1.0f); }));
    ASSERT_TRUE(mgr.ReplaceImportWave(String(dir / "rec.wav"), 21, 2));
    std::vector<int32_t> left(128, 5), right(128, 6);
    ASSERT_TRUE(waitFor([&] { return mgr.ConsumeCaptureStereo(21, 0, left.data(), right.data(), 128); }));
    StreamReadRequest request = timedRequest(2, 3000, 1.0f);
    request.kind = StreamReadRequest::kPrefetch;
    {
        testing_support::AllocationGuard guard;
        for (int i = 0; i < 100; ++i) {
            mgr.ReadSamples(2, 2100 + i, 128, i & 1, 0, dst.data(), true, 1.0f);
            mgr.ReadSamples(2, 9000, 128, false, 0, dst.data(), false, 1.25f);
            mgr.ConsumeCaptureStereo(21, 128 + i * 128, left.data(), right.data(), 128);
        }
        mgr.RequestReadRealtime(0, request);
        EXPECT_EQ(guard.count(), 0u);
    }
    mgr.FinalizeWave(21, 128 * 101, 0);
}

TEST_F(StreamEngineMgrTest, OneChannelRecordingIsWrittenFromTheLeftAndReadsOnBothChannels)
{
    const std::string path = dir / "mono.wav";
    ASSERT_TRUE(mgr.ReplaceImportWave(String(path), 40, 1));
    const int64_t frames = 5000;
    std::vector<int32_t> samples(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] = static_cast<int32_t>(i - 2500) << 9;
    ASSERT_TRUE(waitFor([&] { return mgr.ConsumeCapture(40, 0, samples.data(), frames); }));
    mgr.FinalizeWave(40, frames, 0);
    ASSERT_TRUE(waitFor([&] { return mgr.CaptureStreamer()->IsWaveOpen(40); }));
    EXPECT_EQ(wav_bytes::readFile(path).size(), 76u + static_cast<size_t>(frames) * 2);
    mgr.OpenDeckWave(String(path), 41, false);
    mgr.RequestRead(0, timedRequest(41, 0, 1.0f));
    for (bool right : { false, true }) {
        const std::vector<int32_t> out = readChannel(mgr, 41, frames, right, 1.0f);
        EXPECT_EQ(out, samples);
    }
}

namespace {

// The data size the header of a WAV file of this engine's layout claims.
uint32_t claimedDataBytes(const std::string& path)
{
    const std::string bytes = wav_bytes::readFile(path);
    if (bytes.size() < 76)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + 72;
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

// While a recording is written its header keeps up with the data, so a
// killed program leaves a readable file; a write that fails is reported once
// and the file ends where its data ends, its header saying so.
TEST_F(StreamEngineMgrTest, ARecordingsHeaderFollowsItsDataAndAFailedWriteEndsTheFileCleanly)
{
    LogCapture log;
    const std::string path = dir / "rec.wav";
    ASSERT_TRUE(mgr.ReplaceImportWave(String(path), 50, 2));
    int64_t written = 0;
    auto capture = [&](int64_t frames) {
        std::vector<int32_t> left(512), right(512);
        for (const int64_t end = written + frames; written < end; written += 512) {
            for (int64_t i = 0; i < 512; ++i) {
                left[static_cast<size_t>(i)] = static_cast<int32_t>((written + i) % 20000) << 9;
                right[static_cast<size_t>(i)] = -left[static_cast<size_t>(i)];
            }
            while (!mgr.ConsumeCaptureStereo(50, written, left.data(), right.data(), 512))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    const int64_t headerStep = CStreamEngine::kHeaderRefreshFrames;
    capture(headerStep + 44100);
    EXPECT_TRUE(waitFor([&] { return claimedDataBytes(path) >= headerStep * 4; }))
        << "the header claims " << claimedDataBytes(path) << " bytes";
    EXPECT_EQ(mgr.TakeRecordingWriteError(), 0);

    {
        testing_support::FileSizeLimit limit(static_cast<rlim_t>(76 + (headerStep + 2 * 44100) * 4));
        capture(3 * 44100);
        EXPECT_TRUE(waitFor([&] { return mgr.TakeRecordingWriteError() == EFBIG; }));
        EXPECT_EQ(mgr.TakeRecordingWriteError(), 0) << "each failure is answered once";
        mgr.FinalizeWave(50, written, 0);
        ASSERT_TRUE(waitFor([&] { return mgr.CaptureStreamer()->IsWaveOpen(50); }));
    }
    size_t failures = 0;
    for (const std::string& line : log.take())
        failures += line.find("unable to write") != std::string::npos ? 1 : 0;
    EXPECT_EQ(failures, 1u) << "one line, not one per block";
    const std::string bytes = wav_bytes::readFile(path);
    ASSERT_GT(bytes.size(), 76u + static_cast<size_t>(headerStep) * 4);
    EXPECT_LT(bytes.size(), 76u + static_cast<size_t>(written) * 4);
    EXPECT_EQ(claimedDataBytes(path), bytes.size() - 76);
    // What reached the file is the recording without a gap.
    WaveFile file;
    ASSERT_TRUE(file.Open(String(path)));
    const int64_t frames = file.Frames();
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    file.Read(samples.data(), frames);
    for (int64_t i = 0; i < frames; i += 997)
        ASSERT_EQ(samples[static_cast<size_t>(i) * 2], static_cast<int16_t>(i % 20000)) << i;
}
