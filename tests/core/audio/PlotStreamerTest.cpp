#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "StreamTestFiles.h"
#include "WavBytes.h"
#include "core/audio/plot/PlotStreamer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

using testing_support::ScratchFolder;

using namespace zo::kesk;
using stream_test::waitFor;
using testing_support::LogCapture;
using zo::vekit::String;

namespace {

// 512 bytes per 2048 samples: byte i of a group is the group number plus i
// (mod 256), so every byte tells where it belongs. Stripe: 8 bytes per 512
// plot bytes.
class FakeReducer : public IWaveformDataReducer {
public:
    bool ReducePlotData(const void*, int32_t count, void* out, int32_t& outBytes) override
    {
        if (count % 2048 != 0)
            return false;
        auto* bytes = static_cast<uint8_t*>(out);
        for (int32_t g = 0; g < count / 2048; ++g, ++m_groups)
            for (int i = 0; i < 512; ++i)
                bytes[g * 512 + i] = static_cast<uint8_t>(m_groups + i);
        outBytes = count / 2048 * 512;
        return true;
    }
    bool ReduceStripeData(const void*, int32_t byteCount, int32_t, void* out, int32_t& outBytes) override
    {
        if (byteCount % 512 != 0)
            return false;
        outBytes = byteCount / 512 * 8;
        std::memset(out, 0x77, static_cast<size_t>(outBytes));
        return true;
    }
    void Reset() override { m_groups = 0; }

private:
    int64_t m_groups = 0;
};

std::string groupBytes(int64_t groups)
{
    std::string s;
    for (int64_t g = 0; g < groups; ++g)
        for (int i = 0; i < 512; ++i)
            s.push_back(static_cast<char>(static_cast<uint8_t>(g + i)));
    return s;
}

class PlotStreamerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        streamer.SetReducers(&highRes, &stripe, &liveStripe);
        streamer.Start();
    }
    void TearDown() override { streamer.Stop(); }

    PlotStream* hiRes(int32_t entry)
    {
        PlotStream* s = nullptr;
        EXPECT_TRUE(streamer.GetHiResStream(entry, &s));
        return s;
    }

    FakeReducer highRes, stripe, liveStripe;
    PlotStreamer streamer;
    ScratchFolder dir;
};

} // namespace

TEST_F(PlotStreamerTest, OpeningGivesBlocksLengthAndTheRebuiltStrip)
{
    const std::string path = dir.write("a.plot", std::string(100000, '\x01'));
    streamer.OpenPlot(String(path), 5);
    ASSERT_TRUE(waitFor([&] { return streamer.Blocks(5) == 4; }));
    PlotStream* stream = hiRes(5);
    EXPECT_EQ(static_cast<PlotStreamHiRes*>(stream)->length(), 399360);
    EXPECT_EQ(stream->getSampleRate(), 44100.0);
    EXPECT_EQ(stream->getDuration(), static_cast<int64_t>(399360.0 / 44100 * 10000000.0));
    stream->release();
    PlotStream* strip = nullptr;
    ASSERT_TRUE(streamer.GetStripeStream(5, &strip));
    // The first 64 KB reduce to 1024 strip bytes; the 34464-byte rest is not
    // a whole number of groups.
    EXPECT_TRUE(strip->isReady());
    std::vector<uint8_t> bytes(200, 0);
    EXPECT_TRUE(strip->readStripeData(1014, 100, bytes.data()));
    EXPECT_EQ(bytes[9], 0x77);
    EXPECT_EQ(bytes[10], 0); // only fill - offset = 10 bytes copied
    EXPECT_FALSE(strip->readStripeData(1024, 10, bytes.data()));
    EXPECT_EQ(strip->getLength(), 399360);
    strip->release();
}

TEST_F(PlotStreamerTest, ImportWritesReducedBytesAndRebuildsTheStrip)
{
    const std::string path = dir / "import.plot";
    const int64_t samples = 2048 * 200; // 102400 plot bytes, a bit over 3 blocks
    streamer.CreatePlot(String(path), 9, samples);
    PlotStream* stream = hiRes(9);
    ASSERT_TRUE(waitFor([&] { return static_cast<PlotStreamHiRes*>(stream)->length() == samples; }));
    std::vector<int16_t> frames(16384 * 2, 100);
    for (int64_t p = 0; p < samples; p += 16384)
        ASSERT_TRUE(
            streamer.ConsumeSamples(9, p, frames.data(), static_cast<int32_t>(std::min<int64_t>(16384, samples - p))));
    streamer.FinishPlot(9);
    ASSERT_TRUE(waitFor([&] { return testing_support::fileSize(path) == 102400 && streamer.Blocks(9) == 4; }));
    EXPECT_TRUE(wav_bytes::readFile(path) == groupBytes(200));
    PlotStream* strip = nullptr;
    ASSERT_TRUE(streamer.GetStripeStream(9, &strip));
    // The live strip kept what the written blocks gave (8 bytes a group).
    ASSERT_TRUE(waitFor([&] { return strip->isReady(); }));
    std::vector<uint8_t> bytes(4096);
    EXPECT_TRUE(strip->readStripeData(0, 4096, bytes.data()));
    EXPECT_TRUE(strip->readStripeData(200 * 8 - 1, 1, bytes.data()));
    EXPECT_FALSE(strip->readStripeData(200 * 8, 1, bytes.data()));
    strip->release();

    // Bulk reads: inside the file, across its end (zero-filled), past it.
    std::vector<uint8_t> data(40000, 0xEE);
    ASSERT_TRUE(waitFor([&] { return stream->readPlotData(70000, 40000, data.data()); }));
    EXPECT_TRUE(std::string(data.begin(), data.begin() + 32400) == groupBytes(200).substr(70000));
    EXPECT_EQ(data[32400], 0);
    EXPECT_EQ(data.back(), 0);
    std::fill(data.begin(), data.end(), 0xEE);
    EXPECT_TRUE(stream->readPlotData(5 * 32768, 100, data.data()));
    EXPECT_EQ(data[0], 0xEE);
    stream->release();

    streamer.ReleasePlot(9, true);
    EXPECT_TRUE(waitFor([&] { return testing_support::fileSize(path) == -1; }));
}

// Samples may arrive before the worker ran the create: waiting for a buffer
// must not hold back the very command that makes one.
TEST(PlotStreamerImport, SamplesBeforeTheCreateRanAreKept)
{
    ScratchFolder dir;
    const std::string path = dir / "early.plot";
    FakeReducer highRes, stripe, liveStripe;
    PlotStreamer streamer;
    streamer.SetReducers(&highRes, &stripe, &liveStripe);
    streamer.CreatePlot(String(path), 4, 2048 * 8);
    std::vector<int16_t> frames(2048 * 8 * 2, 100);
    bool consumed = false;
    // Its debug line goes to standard error.
    testing_support::OutputCapture debug(stderr);
    std::thread import([&] { consumed = streamer.ConsumeSamples(4, 0, frames.data(), 2048 * 8); });
    // A miss first: the import waits for the buffer the create will make.
    EXPECT_TRUE(
        debug.waitFor("CPlotStreamer: Unable to consume incoming samples = 4,", testing_support::kGenerousWait));
    streamer.Start();
    import.join();
    EXPECT_TRUE(consumed);
    streamer.FinishPlot(4);
    EXPECT_TRUE(waitFor([&] { return testing_support::fileSize(path) == 8 * 512; })) << testing_support::fileSize(path);
    streamer.Stop();
}

TEST_F(PlotStreamerTest, ReleasingBeforeAnyDataLeavesNoFile)
{
    LogCapture log;
    const std::string path = dir / "empty.plot";
    streamer.CreatePlot(String(path), 3, 44100);
    streamer.ReleasePlot(3, false);
    EXPECT_TRUE(waitFor([&] {
        for (const std::string& line : log.take())
            if (line == "Removing empty plot file " + path + "\n")
                return true;
        return false;
    }));
    // The line is logged just before the worker removes the file.
    EXPECT_TRUE(waitFor([&] { return testing_support::fileSize(path) == -1; }));
}

// A recording's plot builder finishes its plot on a thread of its own while
// the main thread creates and releases others: both push commands at once.
TEST_F(PlotStreamerTest, CommandsPushedFromTwoThreadsAtOnceAllRun)
{
    const auto churn = [this](int32_t entry, const std::string& name) {
        for (int i = 0; i < 40; ++i) {
            streamer.CreatePlot(String(dir / (name + std::to_string(i) + ".plot")), entry, 44100);
            streamer.FinishPlot(entry);
            streamer.ReleasePlot(entry, true);
        }
    };
    std::thread builder(churn, 20, "built");
    churn(21, "main");
    builder.join();
    EXPECT_TRUE(waitFor([&] {
        for (int i = 0; i < 40; ++i)
            for (const char* name : { "built", "main" })
                if (testing_support::fileSize(dir / (name + std::to_string(i) + ".plot")) != -1)
                    return false;
        return true;
    }));
}

TEST_F(PlotStreamerTest, PlotDataCoversEveryPieceOfAPartAcrossBlocks)
{
    LogCapture log;
    // Three blocks of int16 values: 0 everywhere but two spikes.
    std::vector<int16_t> values(3 * 16384, 0);
    values[16384 - 5] = 20000; // end of block 0
    values[16384 + 3] = -16384; // start of block 1
    std::string bytes(reinterpret_cast<const char*>(values.data()), values.size() * 2);
    const std::string path = dir.write("v.plot", bytes);
    streamer.OpenPlot(String(path), 1);
    ASSERT_TRUE(waitFor([&] { return streamer.Blocks(1) == 4; }));
    PlotStream* stream = hiRes(1);
    PlotDataBuffer buffer;
    // One part that spans the block boundary keeps both spikes.
    ASSERT_TRUE(waitFor([&] { return stream->requestPlotData(16000, 16800, 1, buffer); }));
    ASSERT_EQ(buffer.maxima.size(), 1u);
    EXPECT_FLOAT_EQ(buffer.maxima[0], 20000 / 32768.0f);
    EXPECT_FLOAT_EQ(buffer.minima[0], -0.5f);
    ASSERT_TRUE(stream->requestPlotData(0, 32768, 4, buffer));
    EXPECT_EQ(buffer.maxima.size(), 4u);
    EXPECT_FLOAT_EQ(buffer.maxima[1], 20000 / 32768.0f);
    EXPECT_FLOAT_EQ(buffer.minima[2], -0.5f);
    // More than 25 blocks at once are refused.
    log.take();
    EXPECT_FALSE(stream->requestPlotData(0, 16384.0 * 30, 10, buffer));
    EXPECT_THAT(log.take(), ::testing::ElementsAre("ERROR: PlotStreamer Requesting too many blocks\n"));
    // A block past the file never arrives.
    EXPECT_FALSE(stream->requestPlotData(16384.0 * 2, 16384.0 * 4 + 10, 2, buffer));
    EXPECT_TRUE(buffer.maxima.empty());
    stream->release();
    // A closed entry answers false.
    std::vector<uint8_t> dst(10);
    PlotStream* closed = hiRes(2);
    EXPECT_FALSE(closed->readPlotData(0, 10, dst.data()));
    closed->release();
}

TEST_F(PlotStreamerTest, GapsAnswerFalseAndPendingLoadsAreNotQueuedTwice)
{
    testing_support::OutputCapture debug(stderr);
    const std::string path = dir.write("gap.plot", std::string(12 * 32768, '\x02'));
    streamer.OpenPlot(String(path), 4);
    ASSERT_TRUE(waitFor([&] { return streamer.Blocks(4) == 13; }));
    PlotStream* stream = hiRes(4);
    PlotDataBuffer buffer;
    // Blocks 3, 4 and 6, 7 in memory; 5 is not.
    ASSERT_TRUE(waitFor([&] { return stream->requestPlotData(16384.0 * 3, 16384.0 * 3 + 100, 2, buffer); }));
    ASSERT_TRUE(waitFor([&] { return stream->requestPlotData(16384.0 * 6, 16384.0 * 6 + 100, 2, buffer); }));
    // The loads those reads queued are taken before the worker is held off.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !streamer.LoadPending(4); }));
    // An import whose plot is being written but has no buffer for its block
    // holds the worker off its commands while it waits (about 4 s), so
    // nothing is loaded meanwhile.
    const int64_t importLength = int64_t(2048) * 16 * 400;
    streamer.CreatePlot(String(dir / "import.plot"), 99, importLength);
    PlotStream* importing = hiRes(99);
    ASSERT_TRUE(waitFor([&] { return static_cast<PlotStreamHiRes*>(importing)->length() == importLength; }));
    importing->release();
    std::vector<int16_t> frames(2048 * 2, 1);
    const int64_t farBlock = int64_t(100) * 32768 * 4; // frames: plot block 100, far past the reserved ones
    std::thread importer([&] { streamer.ConsumeSamples(99, farBlock, frames.data(), 2048); });
    ASSERT_TRUE(
        debug.waitFor("CPlotStreamer: Unable to consume incoming samples = 99", testing_support::kGenerousWait));
    const uint32_t before = streamer.LoadsQueued();
    EXPECT_FALSE(stream->requestPlotData(16384.0 * 3, 16384.0 * 6 + 100, 4, buffer));
    EXPECT_TRUE(buffer.maxima.empty());
    EXPECT_FALSE(stream->requestPlotData(16384.0 * 9, 16384.0 * 10, 4, buffer));
    EXPECT_EQ(streamer.LoadsQueued(), before + 1);
    importer.join();
    EXPECT_TRUE(waitFor([&] { return stream->requestPlotData(16384.0 * 3, 16384.0 * 6 + 100, 4, buffer); }));
    stream->release();
}

// A plot the disk has no room for (here: its file may not grow past 1000
// bytes, and its 2048 bytes fit in the file's write buffer, where only a
// flush finds out) is removed rather than left with holes, and reported once.
TEST_F(PlotStreamerTest, APlotTheDiskHasNoRoomForIsRemovedAndReported)
{
    const std::string path = dir / "full.plot";
    testing_support::FileSizeLimit limit(1000);
    streamer.CreatePlot(String(path), 6, 2048 * 4);
    std::vector<int16_t> frames(2048 * 4 * 2, 100);
    ASSERT_TRUE(streamer.ConsumeSamples(6, 0, frames.data(), 2048 * 4));
    streamer.FinishPlot(6);
    std::vector<PlotStreamer::UnwrittenPlot> unwritten;
    ASSERT_TRUE(waitFor([&] {
        for (PlotStreamer::UnwrittenPlot& plot : streamer.TakeUnwrittenPlots())
            unwritten.push_back(std::move(plot));
        return !unwritten.empty();
    }));
    ASSERT_EQ(unwritten.size(), 1u);
    EXPECT_EQ(unwritten[0].entry, 6);
    EXPECT_EQ(std::string(unwritten[0].path.c_str()), path);
    EXPECT_EQ(testing_support::fileSize(path), -1);
    EXPECT_TRUE(streamer.TakeUnwrittenPlots().empty());
}
