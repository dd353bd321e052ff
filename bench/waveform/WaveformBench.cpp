// Waveform data reduction and waveform view costs.
//   ReducePlot: 60 s of mono audio (2,646,000 samples) in calls of 16384
//     samples, as the plot streamer feeds it; target at least 300 x real
//     time (200 ms or less per iteration).
//   ReduceStripe: the stripe of a whole one-minute plot (about 661 KB);
//     target under 5 ms.
//   TileRender: one 256 x 256-point tile at scale 2 (512 x 512 pixels) on
//     Mesa's software rasteriser, the baseline of a tile's cost.
//   Playback: 60 s of playback at 60 frames a second at zoom 0.86 in a
//     1024-point view; counter "tileRenders" should stay at or below
//     ceil(scrolled points / 256) + 5.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/ui/waveform/UIScrollingPlot.h"
#include "app/ui/waveform/UIScrollingPlotTile.h"
#include "app/ui/waveform/WaveformDataReducer.h"
#include "core/audio/plot/IWaveformDataSource.h"
#include "core/audio/plot/PlotStream.h"
#include "platform/ui/HeadlessGLContext.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"

namespace {

// Samples in 60 s at 44100 Hz.
constexpr int kMinute = 2646000;

// Adds a 60 Hz and a 5 kHz sine with amplitudes 12000 and 6000, so no sample exceeds 18000 in
// size.
std::vector<float> minuteOfAudio()
{
    std::vector<float> samples(kMinute);
    for (int i = 0; i < kMinute; ++i) {
        const double t = i / 44100.0;
        samples[i] = static_cast<float>(12000 * std::sin(2 * M_PI * 60 * t) + 6000 * std::sin(2 * M_PI * 5000 * t));
    }
    return samples;
}

// Turns each block of 2048 samples into 512 bytes. One reducer handles all calls in order, so
// anything it carries over passes from call to call.
std::vector<uint8_t> reduce(const std::vector<float>& samples)
{
    zo::kesk::WaveformDataReducer reducer;
    // Drops the incomplete last block: 2,646,000 samples hold 1291 blocks, or 2,643,968 samples,
    // which give 660,992 bytes.
    const size_t whole = samples.size() / 2048 * 2048;
    std::vector<uint8_t> plot(whole / 2048 * 512);
    for (size_t at = 0; at < whole; at += 16384) {
        int bytes = 0;
        // A full call covers 8 blocks and fills 4096 bytes. The last one starts at sample
        // 2,637,824, has 6144 samples left and writes 1536 bytes at offset 659,456, exactly to the
        // end.
        reducer.ReducePlotData(samples.data() + at, static_cast<int>(std::min<size_t>(16384, whole - at)),
            plot.data() + at / 2048 * 512, bytes);
    }
    return plot;
}

void ReducePlot(benchmark::State& state)
{
    const std::vector<float> samples = minuteOfAudio();
    for (auto _ : state) {
        benchmark::DoNotOptimize(reduce(samples).data());
    }
    // A rate counter is divided by the elapsed time: 10 iterations stand for 600 s of audio, and
    // if they take 2 s the result is 300.
    state.counters["realtime_x"]
        = benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ReducePlot)->Unit(benchmark::kMillisecond);

void ReduceStripe(benchmark::State& state)
{
    const std::vector<uint8_t> plot = reduce(minuteOfAudio());
    std::vector<uint8_t> stripe(plot.size());
    for (auto _ : state) {
        // A new reducer for each iteration, so none starts from state left by the one before.
        zo::kesk::WaveformDataReducer reducer;
        int bytes = 0;
        reducer.ReduceStripeData(plot.data(), static_cast<int>(plot.size()), kMinute, stripe.data(), bytes);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(ReduceStripe)->Unit(benchmark::kMillisecond);

// A minute of plot data in memory.
class BenchStream : public zo::kesk::PlotStream, public zo::kesk::IWaveformDataSource {
public:
    explicit BenchStream(std::vector<uint8_t> plot)
        : m_plot(std::move(plot))
    {
        m_sampleCount = kMinute;
    }
    double getSampleRate() const override { return 44100; }
    zo::kesk::IWaveformDataSource* getDataSource() override { return this; }
    // Counts 10,000,000 units to the second, 600,000,000 for the minute. The cast comes first
    // because the product would overflow a 32-bit int.
    int64_t getDuration() const override { return static_cast<int64_t>(kMinute) * 10000000 / 44100; }
    int64_t getLength() const override { return kMinute; }
    bool readPlotData(int start, int count, void* dst) override
    {
        auto* out = static_cast<uint8_t*>(dst);
        for (int i = 0; i < count; ++i) {
            const size_t at = static_cast<size_t>(start) + i;
            // Bytes past the end of the plot read as zero and the call still succeeds, so a tile
            // that reaches beyond the audio can be drawn.
            out[i] = at < m_plot.size() ? m_plot[at] : 0;
        }
        return true;
    }
    bool readStripeData(int, int, void*) override { return false; }

private:
    std::vector<uint8_t> m_plot;
};

// Prepares a 1024 x 256-point screen target at the given scale and leaves it bound for the caller.
// False means there is no context, and the caller then skips its benchmark.
bool makeScreen(float scale)
{
    if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
        return false;
    }
    // The renderer is initialised once per process, while the steps below run again on each call
    // because the scale may have changed.
    static bool initialised = false;
    if (!initialised) {
        zo::vekit::g_glRenderer.initGL();
        initialised = true;
    }
    zo::vekit::ScreenMapper().setScaleFactor(scale);
    // Removes targets left by an earlier call before a new screen target is created; its storage
    // is then allocated, 2048 x 512 pixels at scale 2, and attached.
    zo::vekit::GLRenderDest::s_targetStack.clear();
    zo::vekit::GLRenderDest::createScreenTarget();
    zo::platform::ui::HeadlessGLContext::allocateScreenStorage(
        static_cast<int>(1024 * scale), static_cast<int>(256 * scale));
    zo::vekit::GLRenderDest::attachEAGLRenderbuffer();
    // Static, so that the target still exists when the caller draws after this function has
    // returned.
    static zo::vekit::GLRenderDest screen;
    screen.setOrtho(zo::vekit::UIRect(0, 0, 1024, 256), false);
    zo::vekit::GLRenderDest::bindTarget();
    return true;
}

std::unique_ptr<zo::kesk::UIScrollingPlot> makePlot()
{
    auto plot = std::make_unique<zo::kesk::UIScrollingPlot>();
    plot->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1024, 200));
    auto* stream = new BenchStream(reduce(minuteOfAudio()));
    plot->setPlotStream(stream);
    // Gives up this function's own reference. It has to follow setPlotStream, so that the plot
    // already holds the stream.
    stream->release();
    plot->setZoom(true, 0.86f);
    plot->setBeatGrid(0, 120);
    return plot;
}

void TileRender(benchmark::State& state)
{
    if (!makeScreen(2)) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    auto plot = makePlot();
    zo::kesk::UIScrollingPlotTile tile;
    int index = 0;
    for (auto _ : state) {
        // Draws plot tiles 0 to 19 in turn into the same tile object.
        plot->renderTile(index++ % 20, &tile);
        glFinish();
    }
}
BENCHMARK(TileRender)->Unit(benchmark::kMillisecond);

void Playback(benchmark::State& state)
{
    if (!makeScreen(1)) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    for (auto _ : state) {
        // Each pass gets a new plot with no tiles from an earlier one. Building it, audio
        // included, falls within the timed part.
        auto plot = makePlot();
        // Leaves out tiles that were already rendered during setup.
        const int before = plot->tileRenders();
        for (int frame = 0; frame < 60 * 60; ++frame) {
            // The position is worked out from the frame number and not added up, so rounding does
            // not accumulate: frame 30 gives 5,000,000, half a second.
            plot->setPosition(static_cast<int64_t>(frame) * 10000000 / 60);
            plot->refresh();
        }
        state.counters["tileRenders"] = plot->tileRenders() - before;
    }
}
// One iteration already plays 3600 frames.
BENCHMARK(Playback)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
