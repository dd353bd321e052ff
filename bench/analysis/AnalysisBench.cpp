#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/analysis/AnalyzerCore.h"
#include "core/analysis/CepstralLifter.h"
#include "core/analysis/HalfbandDecimator.h"
#include "core/analysis/PitchAnalyzer.h"

namespace {

constexpr int kSeconds = 30;
constexpr int kRate = 44100;

// Stereo test signal at 44100 Hz: a kick every half second over a chord and noise.
std::vector<float> makeTrack()
{
    std::vector<float> stereo(size_t(kSeconds) * kRate * 2);
    uint32_t seed = 1;
    for (size_t i = 0; i < stereo.size() / 2; ++i) {
        const double t = double(i) / kRate;
        const double beat = std::fmod(t, 0.5);
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.05;
        const double kick = std::exp(-beat * 30.0) * std::sin(2 * M_PI * 60.0 * beat);
        const double chord = 0.1
            * (std::sin(2 * M_PI * 220.0 * t) + std::sin(2 * M_PI * 277.18 * t) + std::sin(2 * M_PI * 329.63 * t));
        stereo[2 * i] = float(0.6 * kick + chord + noise);
        stereo[2 * i + 1] = float(0.6 * kick + chord - noise);
    }
    return stereo;
}

// Decimator, analysis core (transients, loudness, timbre) and the semitone
// spectrum with the lifter on the key detector's frames (5513 samples every
// 2756 at 22050 Hz), for one track fed in buffers of the argument's frame
// count (odd sizes included: the decimator's time stays linear). Items are
// seconds of audio, so items per second is the multiple of real time.
void BM_TrackAnalysisChain(benchmark::State& state)
{
    const uint32_t blockFrames = uint32_t(state.range(0));
    const std::vector<float> track = makeTrack();
    const uint64_t frames = track.size() / 2;
    std::vector<float> mono(blockFrames);
    std::vector<float> keyFrame(5513), semitones(60), liftered(60);

    for (auto _ : state) {
        daz::dsp::HalfbandDecimator decimator;
        daz::dsp::AnalyzerCore core;
        daz::dsp::PitchAnalyzer pitch(8192);
        daz::dsp::CepstralLifter lifter(60, 0.36f);
        daz::dsp::PitchAnalysisParams params;
        params.compressionFactor = 250.0f;
        decimator.configure(44100.0f, 22050.0f);
        core.configure(frames, true, true, true);
        pitch.configure(5513, params, 22050.0f);
        int keyFill = 0;

        for (uint64_t at = 0; at < frames; at += blockFrames) {
            const uint32_t n = uint32_t(std::min<uint64_t>(blockFrames, frames - at));
            const float* in = track.data() + 2 * at;
            for (uint32_t i = 0; i < n; ++i)
                mono[i] = (in[2 * i] + in[2 * i + 1]) * 0.5f;
            decimator.process(mono.data(), n);
            core.process(decimator.output(), decimator.outputSize());
            for (uint32_t i = 0; i < decimator.outputSize(); ++i) {
                keyFrame[keyFill++] = decimator.output()[i];
                if (keyFill == 5513) {
                    pitch.process(keyFrame.data(), semitones.data());
                    lifter.apply(semitones.data(), liftered.data());
                    std::copy(keyFrame.begin() + 2756, keyFrame.end(), keyFrame.begin());
                    keyFill = 5513 - 2756;
                }
            }
        }
        benchmark::DoNotOptimize(core.transients().data());
        benchmark::DoNotOptimize(core.timbreFeatures().inverse.data());
        benchmark::DoNotOptimize(core.loudness());
        benchmark::DoNotOptimize(liftered.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSeconds);
    // Reserved timbre rows: 2 sets x (frames >> 9) rows x 76 bytes.
    state.counters["timbre_row_bytes"] = double(2 * (frames >> 9) * 76);
}
BENCHMARK(BM_TrackAnalysisChain)->Arg(4096)->Arg(4095)->Arg(7)->Unit(benchmark::kMillisecond);

} // namespace
