// A DJ taps "similar tracks" in the middle of a set: on a library of 10,000
// tracks the recommendation list, gathering and ranking included, stays
// under 100 ms plus the 26 timbre archive reads of its last stage.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "GeneratedTrack.h"
#include "core/analysis/AnalysisArchives.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/AssetMgr.h"
#include "vekit/base/DirectoryMap.h"

namespace {

using namespace zo::kesk;
using zo::vekit::String;

constexpr int kSimilarityTracks = 10000;

void BM_CreateSimilarList(benchmark::State& state)
{
    const std::filesystem::path home
        = std::filesystem::temp_directory_path() / ("similar-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    auto folders = std::make_shared<DirectoryMap>(String(home.string().c_str()), String(""));
    AssetMgr mgr(nullptr);
    mgr.initialize(folders);

    // Every track has a timbre model: the last stage reads the seed's and 25 more.
    daz::dsp::TimbreFeatures model;
    for (int i = 0; i < daz::dsp::TimbreFeatures::kDims; ++i) {
        model.covariance[i * 20] = model.inverse[i * 20] = 1.0f;
        model.deltaCovariance[i * 20] = model.deltaInverse[i * 20] = 1.0f;
    }
    int32_t seed = 0;
    for (int i = 0; i < kSimilarityTracks; ++i) {
        AssetItem* item = bench_library::generatedTrack(i, 100.0f + static_cast<float>(i % 60)); // 100 to 159 BPM
        daz::dsp::writeTimbreArchive(model,
            std::string(folders->getProfilesPath().c_str()) + "/" + idToText(item->m_properties.m_persistentID)
                + ".tmbr");
        const int32_t index = mgr.database()->addAsset(item);
        seed = i == 25 ? index : seed; // 125 BPM
    }
    for (auto _ : state) {
        const int32_t list = mgr.createSimilarList(AssetResID(seed, kResTypeLocal));
        benchmark::DoNotOptimize(mgr.getListSize(list));
        state.PauseTiming();
        mgr.releaseList(list);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_CreateSimilarList)->Unit(benchmark::kMillisecond);

} // namespace
