#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "core/dsp/DspPrimitives.h"
#include "core/dsp/LevelKeeper.h"

using namespace zo::kesk;

// Budget: 10 us per 4096 samples.
static void BM_ApplyGainRampDb(benchmark::State& state)
{
    std::vector<int32_t> buf(4096, 1 << 22);
    for (auto _ : state) {
        applyGainRampDb(buf.data(), 4096, 1 << 24, 1 << 22);
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_ApplyGainRampDb);

// Budget: 25 us per 4096 frames.
static void BM_BiquadStereo(benchmark::State& state)
{
    std::vector<int32_t> left(4096, 1 << 22), right(4096, -(1 << 22));
    BiquadCoeffs coeffs;
    designBiquad(0, 1000.0f, 0.707f, 44100.0f, coeffs);
    BiquadState sl, sr;
    for (auto _ : state) {
        biquadStereo(left.data(), right.data(), 4096, coeffs, sl, sr);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_BiquadStereo);

// The level keeper behind one key-locked deck at rate 1.05: the input it
// notes and the output it holds back and passes on, per 256 output frames,
// on a 60 Hz kick every half second over a tone (so it raises some blocks).
// "rt%" is its share of one core.
static void BM_LevelKeeper256(benchmark::State& state)
{
    constexpr double kRate = 1.05;
    constexpr size_t kFrames = 44100 * 4;
    std::vector<float> left(kFrames), right(kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const double sinceBeat = std::fmod(t, 0.5);
        left[i] = right[i] = static_cast<float>(6000.0 * std::sin(2 * M_PI * 440.0 * t)
            + 12000.0 * std::exp(-sinceBeat * 20.0) * std::sin(2 * M_PI * 60.0 * sinceBeat));
    }
    LevelKeeper keeper(2);
    keeper.reset(0.0, 0.0, kRate);
    std::vector<float> outLeft(256), outRight(256);
    size_t input = 0, output = 0;
    double fed = 0.0;
    timespec start {}, end {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (auto _ : state) {
        // The stretched output stands in as the input at the output's pace.
        fed += 256 * kRate;
        const auto wanted = static_cast<size_t>(fed) - input;
        if (input + wanted > kFrames) {
            state.PauseTiming();
            keeper.reset(0.0, 0.0, kRate);
            input = output = 0;
            fed = 256 * kRate;
            state.ResumeTiming();
            continue;
        }
        const float* in[2] = { left.data() + input, right.data() + input };
        keeper.noteInput(in, wanted);
        input += wanted;
        const float* out[2] = { left.data() + output, right.data() + output };
        keeper.push(out, std::min<size_t>(256, keeper.room()));
        output += 256;
        float* popped[2] = { outLeft.data(), outRight.data() };
        keeper.pop(popped, 256);
        benchmark::DoNotOptimize(outLeft.data());
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    const double seconds
        = static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
    state.counters["rt%"] = seconds / static_cast<double>(state.iterations()) / (256.0 / 44100.0) * 100.0;
}
BENCHMARK(BM_LevelKeeper256);
