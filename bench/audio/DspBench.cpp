#include <benchmark/benchmark.h>

#include <vector>

#include "core/dsp/DspPrimitives.h"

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
