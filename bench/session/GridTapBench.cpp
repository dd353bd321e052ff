// Fixing a beat grid from eight taps reads the track's transient archive
// and refines the tapped tempo against it: with 3,000 transients (a long
// track) the two together stay within 250 ms, as the deck screen waits.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/analysis/AnalysisArchives.h"
#include "core/analysis/BeatTracker.h"
#include "core/session/TransientFileReader.h"

namespace {

void BM_TapRefinementWith3000Transients(benchmark::State& state)
{
    char pattern[] = "/tmp/turnova-grid-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/track.tnst";
    std::vector<daz::dsp::Transient> onsets;
    for (int i = 0; i < 3000; ++i) // 126 BPM with an off-beat onset every other beat
        onsets.push_back({ 0.1 + i * 0.5 * 60.0 / 126.0, (i % 2) != 0 ? 0.4f : 1.0f, 0.0f });
    daz::dsp::writeTransientArchive(onsets, path);
    std::vector<float> taps;
    for (int i = 0; i < 8; ++i)
        taps.push_back(20.0f + 0.5f * static_cast<float>(i));
    for (auto _ : state) {
        std::vector<daz::dsp::Transient> transients = daz::dsp::loadTransients(path);
        daz::dsp::sortTransients(transients);
        benchmark::DoNotOptimize(daz::dsp::BeatTracker().refineTapTempo(transients, taps, 120.0f));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TapRefinementWith3000Transients)->Unit(benchmark::kMillisecond);

} // namespace
