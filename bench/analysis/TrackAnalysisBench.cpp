/*
 * Times the analysis of one long track, from opening the file to writing the results, and two
 * beat-tracker queries on a made-up list of transients. The audio file is made by external tools
 * on first use and its path is kept for the life of the process, so the cost of making it stays
 * outside the timed loops. The tracker benchmarks need no audio and build their input before
 * timing starts.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/analysis/BeatTracker.h"
#include "core/analysis/SongAnalyzer.h"
#include "core/analysis/SongLoaderFile.h"

namespace {

// A 300-s stereo 44.1 kHz track made once with sox (kick every half second
// over a chord), as WAV with sox and as MP3 with ffmpeg, in the temporary folder.
const std::string& trackPath(const std::string& extension)
{
    static const std::string folder
        = (std::filesystem::temp_directory_path() / ("turnova_bench_" + std::to_string(::getpid()))).string();
    static std::string wav, mp3;
    std::string& path = extension == "wav" ? wav : mp3;
    // An empty path means that no file has been made yet. The MP3 branch calls this function again
    // for its WAV source; that call fills the other static string, so the reference held here
    // stays valid.
    if (path.empty()) {
        std::filesystem::create_directories(folder);
        path = folder + "/track." + extension;
        const std::string command = extension == "wav"
            ? "sox -n -r 44100 -c 2 -b 16 " + path
                + " synth 300 sine 220 sine 277.18 sine 329.63 tremolo 2 90 vol 0.3 >/dev/null 2>&1"
            : "ffmpeg -nostdin -y -i " + trackPath("wav") + " -c:a libmp3lame -b:a 192k " + path + " >/dev/null 2>&1";
        // Clearing the path tells the caller of the failure and lets the next call try again.
        if (std::system(command.c_str()) != 0)
            path.clear();
    }
    return path;
}

void decodeAndAnalyse(benchmark::State& state, const std::string& extension)
{
    const std::string path = trackPath(extension);
    if (path.empty()) {
        state.SkipWithError("sox could not make the track");
        return;
    }
    const std::string archives = path + ".out";
    for (auto _ : state) {
        // Loader and analyzer are built anew for each iteration, so that opening and decoding are
        // part of the time.
        zo::kesk::SongLoaderFile loader;
        loader.Open(path);
        const float minBPM = 68.0f;
        const float maxBPM = 135.0f;
        zo::kesk::SongAnalyzer analyzer(minBPM, maxBPM);
        analyzer.configure(static_cast<uint64_t>(loader.Duration() * 44100.0), true);
        analyzer.processAll(loader);
        TrackAnalysisInfo info;
        analyzer.finish(archives + ".tnst", archives + ".tmbr", info);
        benchmark::DoNotOptimize(info);
    }
    // The rate divides the audio seconds by the time spent: 2 s per iteration gives 150.
    state.counters["x_realtime"]
        = benchmark::Counter(300.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeAndAnalyseWav(benchmark::State& state)
{
    decodeAndAnalyse(state, "wav");
}
BENCHMARK(BM_DecodeAndAnalyseWav)->Unit(benchmark::kMillisecond);

void BM_DecodeAndAnalyseMp3(benchmark::State& state)
{
    decodeAndAnalyse(state, "mp3");
}
BENCHMARK(BM_DecodeAndAnalyseMp3)->Unit(benchmark::kMillisecond);

std::vector<daz::dsp::Transient> transients(int count)
{
    // Entries lie about 0.1 s apart, moved by at most 1 ms, so 3000 of them reach to about 300 s.
    // Every fourth has 1.0 in the second field, every eighth 1.0 in the third.
    std::vector<daz::dsp::Transient> list;
    for (int i = 0; i < count; ++i)
        list.push_back({ 0.1 + i * 0.1 + 0.001 * std::sin(i), i % 4 == 0 ? 1.0f : 0.5f, i % 8 == 0 ? 1.0f : 0.2f });
    return list;
}

void BM_BeatTrackerEstimate3000(benchmark::State& state)
{
    const auto list = transients(3000);
    const daz::dsp::BeatTracker tracker(68.0f, 135.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(tracker.estimate(list, 0, 300.0f));
}
BENCHMARK(BM_BeatTrackerEstimate3000)->Unit(benchmark::kMillisecond);

void BM_RefineTapTempo3000(benchmark::State& state)
{
    const auto list = transients(3000);
    const daz::dsp::BeatTracker tracker(68.0f, 135.0f);
    // The taps lie half a second apart, which agrees with the 120 BPM passed along.
    for (auto _ : state)
        benchmark::DoNotOptimize(tracker.refineTapTempo(list, { 10.0f, 10.5f, 11.0f, 11.5f }, 120.0f));
}
BENCHMARK(BM_RefineTapTempo3000)->Unit(benchmark::kMillisecond);

} // namespace
