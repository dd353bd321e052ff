// The browser fills the rows that scroll into view within a frame: filling
// one track row (texts, tempo, key, duration, match flags; no cover art)
// stays under 20 us, so even a fast fling over a 20,000-track list keeps the
// frame.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "GeneratedTrack.h"
#include "app/ui/browser/AssetDataSource.h"
#include "core/library_manager/AssetMgr.h"
#include "vekit/base/DirectoryMap.h"

namespace {

using namespace zo::kesk;
using zo::vekit::String;

constexpr int kListedTracks = 20000;

// A started asset manager over a library of generated tracks in a
// temporary home folder, removed again at the end.
struct Library {
    Library()
        : home(std::filesystem::temp_directory_path() / ("turnova-bench-" + std::to_string(getpid())))
        , mgr(nullptr)
    {
        std::filesystem::create_directories(home);
        mgr.initialize(std::make_shared<DirectoryMap>(String(home.c_str()), String("")));
        for (int i = 0; i < kListedTracks; ++i) {
            mgr.database()->addAsset(bench_library::generatedTrack(i, 120.0f + static_cast<float>(i % 40)));
        }
        mgr.history().m_mixer.masterTempo = 126.0f;
    }
    ~Library()
    {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    std::filesystem::path home;
    AssetMgr mgr;
};

Library& library()
{
    static Library shared;
    return shared;
}

void fillRows(benchmark::State& state, int32_t listId)
{
    AssetDataSource source(&library().mgr, nullptr);
    const int rows = static_cast<int>(library().mgr.getListSize(listId));
    int position = 0;
    for (auto _ : state) {
        UIMediaTableRowInfo info;
        source.fillListRow(listId, position, info);
        benchmark::DoNotOptimize(info.rowState);
        position = (position + 1) % rows;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FillTrackRow(benchmark::State& state)
{
    static const int32_t all = library().mgr.createList(AssetMgr::kListAllTracks);
    fillRows(state, all);
}
BENCHMARK(BM_FillTrackRow)->Unit(benchmark::kMicrosecond);

void BM_FillRecommendedRow(benchmark::State& state)
{
    static const int32_t recommended = library().mgr.createRecommendList(AssetResID(1, kResTypeLocal));
    fillRows(state, recommended);
}
BENCHMARK(BM_FillRecommendedRow)->Unit(benchmark::kMicrosecond);

} // namespace
