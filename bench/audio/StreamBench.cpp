/*
 * Times the steps that bring audio from disk to the audio thread, and the bulk read of plot data.
 * One tone file, made on first use, serves the audio benchmarks. The cached reads first poll until
 * the background thread has delivered the data, so that the loop times hits only. The block load
 * and the stretching call the worker's steps directly on the benchmark's thread, without the
 * stream manager.
 */
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/audio/plot/PlotStreamer.h"
#include "core/audio/stream/StreamBlock.h"
#include "core/audio/stream/StreamBuffer.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/audio/stream/StreamTimeshifter.h"
#include "core/audio/stream/WaveFile.h"
#include "core/dsp/DspPrimitives.h"

using namespace zo::kesk;
using zo::vekit::String;

namespace {

// A 20-second stereo 1 kHz tone in the temporary folder.
std::string toneFile()
{
    // The static initialiser runs once per process, so later callers get the same file without
    // writing it again.
    static const std::string path = [] {
        const std::string p = "/tmp/turnova-stream-bench-" + std::to_string(::getpid()) + ".wav";
        WaveFile file;
        file.Create(String(p), 2, false);
        std::vector<int16_t> frames(44100 * 2);
        // A second holds 1000 whole periods, so the repeated seconds join without a jump.
        for (int i = 0; i < 44100; ++i)
            frames[i * 2] = frames[i * 2 + 1] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000 * i / 44100.0));
        for (int s = 0; s < 20; ++s)
            file.WriteFrames(frames.data(), 44100);
        return p;
    }();
    return path;
}

} // namespace

// The audio thread's copy of 128 frames from a cached block. Budget 0.5 us.
static void BM_ReadSamplesHit128(benchmark::State& state)
{
    StreamEngineMgr streams;
    streams.Start();
    streams.OpenDeckWave(String(toneFile()), 0, false);
    StreamReadRequest request;
    request.kind = StreamReadRequest::kTimed;
    streams.RequestRead(0, request);
    int32_t dst[128];
    // The read fails until the requested block has been loaded. The timed loop asks for the same
    // 128 frames at position 1000, so it finds them cached.
    while (!streams.ReadSamples(0, 1000, 128, false, 0, dst, false, 1.0f))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state) {
        streams.ReadSamples(0, 1000, 128, false, 0, dst, false, 1.0f);
        benchmark::DoNotOptimize(dst[0]);
    }
    streams.Stop();
}
BENCHMARK(BM_ReadSamplesHit128);

// What the worker does for one block at rate 1.0: 2200 frames read from the
// page cache, converted to 8.24 and stored in a buffer. Budget 100 us.
static void BM_BlockLoad2200(benchmark::State& state)
{
    WaveFile file;
    file.Open(String(toneFile()));
    // Two interleaved channels need two values per frame.
    std::vector<int16_t> scratch(kStreamBlockFrames * 2);
    std::vector<int32_t> left(kStreamBufferFrames), right(kStreamBufferFrames);
    std::vector<int32_t> stored(kStreamBufferFrames * 2);
    // The buffer only points into `stored`, left half and right half, so that vector must outlive
    // it and must not be resized.
    StreamBuffer buffer;
    buffer.left = stored.data();
    buffer.right = stored.data() + kStreamBufferFrames;
    int64_t block = 0;
    for (auto _ : state) {
        // Wrapping at 400 keeps reads inside the file: 400 * 2200 = 880000 frames, and 20 s hold
        // 882000.
        file.Seek((block++ % 400) * kStreamBlockFrames);
        file.Read(scratch.data(), kStreamBlockFrames);
        int16StereoToFixed(scratch.data(), kStreamBlockFrames, left.data(), right.data());
        storeSamples(left.data(), kStreamBlockFrames, buffer.left);
        storeSamples(right.data(), kStreamBlockFrames, buffer.right);
    }
}
BENCHMARK(BM_BlockLoad2200);

// One key-locked block continuing a run (2200 new frames after the 255-frame
// overlap). Budget 20 % of its 55.7 ms: 11 ms.
static void BM_StretchedBlock(benchmark::State& state)
{
    // The benchmark argument is the rate in percent: 75 gives 0.75 and 125 gives 1.25.
    const float rate = static_cast<float>(state.range(0)) / 100.0f;
    WaveFile file;
    file.Open(String(toneFile()));
    StreamTimeshifter shifter;
    shifter.Setup();
    shifter.Prime(file, 0, rate);
    std::vector<int32_t> left(kStreamBufferFrames), right(kStreamBufferFrames);
    int32_t block = 0;
    for (auto _ : state) {
        // Starts the run again before the source ends. At rate 1.25, 300 blocks of 2200 frames use
        // about 825000 of the 882000 source frames. Prime must go with the reset to block 0, since
        // each Render continues from the one before; the pause keeps its cost out of the result.
        if (block == 300) {
            state.PauseTiming();
            block = 0;
            shifter.Prime(file, 0, rate);
            state.ResumeTiming();
        }
        shifter.Render(file, left.data(), right.data(), kStreamBlockFrames, 0, block++, 0, rate);
    }
}
BENCHMARK(BM_StretchedBlock)->Arg(75)->Arg(125)->Unit(benchmark::kMillisecond);

// A view's bulk read over 25 cached blocks (800 KB). Budget 200 us.
static void BM_PlotBulk25Blocks(benchmark::State& state)
{
    const std::string path = "/tmp/turnova-plot-bench-" + std::to_string(::getpid()) + ".plot";
    {
        // The file is closed, and so flushed to the system, before the streamer opens it.
        std::vector<char> bytes(26 * PlotStreamer::kBlockBytes, 1);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    PlotStreamer streamer;
    streamer.Start();
    streamer.OpenPlot(String(path), 0);
    std::vector<uint8_t> dst(24 * PlotStreamer::kBlockBytes);
    // Repeats the read until it succeeds once, so that loading from disk is over before timing
    // starts.
    while (!streamer.GetPlotBulkData(0, 0, static_cast<int32_t>(dst.size()), dst.data()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(streamer.GetPlotBulkData(0, 0, static_cast<int32_t>(dst.size()), dst.data()));
    // The streamer is stopped before its file is removed.
    streamer.Stop();
    std::remove(path.c_str());
}
BENCHMARK(BM_PlotBulk25Blocks)->Unit(benchmark::kMicrosecond);
