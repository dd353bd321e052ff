// A DJ opens the application in front of a crowd: loading and saving a
// library of 20,000 tracks must stay well under half a second, and sorting
// a list of that size by title under 50 ms.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/library/AssetItem.h"
#include "core/library/AssetList.h"
#include "core/library/AssetListFile.h"

namespace {

using namespace zo::kesk;
using zo::vekit::String;

constexpr int kTracks = 20000;

std::vector<AssetItem*> makeLibrary()
{
    std::vector<AssetItem*> items;
    for (int i = 0; i < kTracks; ++i) {
        auto* item = new AssetItem(true);
        AssetProperties& p = item->m_properties;
        item->m_filename = String::format("Artist %d - Track %d.mp3", i % 700, i);
        p.m_title = String::format("Track %d", i);
        p.m_artist = String::format("Artist %d", i % 700);
        p.m_album = String::format("Album %d", i % 1500);
        p.m_persistentID = 0x1000000000ull + static_cast<uint64_t>(i);
        p.setDurationMs(180000 + i);
        p.setYear(2000 + i % 20);
        TrackAnalysisInfo info;
        info.setAutoBPM(120.0f + static_cast<float>(i % 40));
        info.setAutoDownbeat(i);
        info.setSourceLength(44100LL * 200);
        info.setAutoKey(i % 24);
        p.setAnalysisInfo(info, false);
        for (int c = 0; c < 4; ++c) {
            CuePoint cue;
            cue.m_position = 10000000LL * (c + 1) * 7;
            cue.m_hotCueIndex = c;
            p.addCuePoint(cue, false);
        }
        items.push_back(item);
    }
    return items;
}

void deleteAll(std::vector<AssetItem*>& items)
{
    for (AssetItem* item : items) {
        delete item;
    }
    items.clear();
}

std::string scratchPath()
{
    return (std::filesystem::temp_directory_path() / ("catalog-bench-" + std::to_string(getpid()) + ".xml")).string();
}

void BM_SaveCatalog(benchmark::State& state)
{
    std::vector<AssetItem*> items = makeLibrary();
    const std::string path = scratchPath();
    for (auto _ : state) {
        writeAssetListFile(String(path.c_str()), items);
    }
    std::remove(path.c_str());
    deleteAll(items);
}
BENCHMARK(BM_SaveCatalog)->Unit(benchmark::kMillisecond);

void BM_LoadCatalog(benchmark::State& state)
{
    // The file is made by a child process, so that the load starts on a
    // fresh heap as it does when the application opens.
    const std::string path = scratchPath();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<AssetItem*> items = makeLibrary();
        writeAssetListFile(String(path.c_str()), items);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    for (auto _ : state) {
        std::vector<AssetItem*> read;
        readAssetListFile(String(path.c_str()), String("/r"), String("/m"), read);
        benchmark::DoNotOptimize(read.data());
        state.PauseTiming();
        deleteAll(read);
        state.ResumeTiming();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadCatalog)->Unit(benchmark::kMillisecond);

void BM_NaturalSort(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        AssetList list;
        for (int i = 0; i < kTracks; ++i) {
            AssetListRowData row;
            row.m_searchText = String::format("track %d artist %d", (i * 7919) % kTracks, i % 700);
            list.addEntry(row);
        }
        state.ResumeTiming();
        list.sort(0, false);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_NaturalSort)->Unit(benchmark::kMillisecond);

} // namespace
