// A DJ opens the application in front of a crowd: loading and saving a
// library of 20,000 tracks must stay well under half a second (a library
// twice the size at most 2.1 times that), and sorting
// a list of that size by title under 50 ms. Building the list of all tracks
// of that library stays under 100 ms; ranking 10,000 recommendation
// candidates under 100 ms plus 26 timbre archive reads.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/analysis/AnalysisArchives.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/database/AssetList.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/history/TrackSimilarity.h"
#include "core/library/history/UserHistory.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryUuid.h"
#include "vekit/base/DirectoryMap.h"

namespace {

using namespace zo::kesk;
using zo::vekit::String;

constexpr int kTracks = 20000;

std::vector<AssetItem*> makeLibrary(int tracks = kTracks)
{
    std::vector<AssetItem*> items;
    for (int i = 0; i < tracks; ++i) {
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
        std::vector<AssetItem*> items = makeLibrary(static_cast<int>(state.range(0)));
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
// 10k, 20k and 40k tracks: the load grows with the catalog, no faster.
BENCHMARK(BM_LoadCatalog)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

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

void BM_BuildListAllTracks(benchmark::State& state)
{
    AssetDatabaseLocal db;
    db.addAssets(makeLibrary());
    for (auto _ : state) {
        AssetList list;
        db.buildList(1, list, 0, String(), false, nullptr);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_BuildListAllTracks)->Unit(benchmark::kMillisecond);

void BM_Recommendations(benchmark::State& state)
{
    constexpr int kCandidates = 10000;
    const std::filesystem::path home
        = std::filesystem::temp_directory_path() / ("recommend-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    DirectoryMap folders(String(home.string().c_str()), String(""));
    std::vector<AssetItem*> items = makeLibrary();
    std::vector<AssetItem*> unused(items.begin() + kCandidates + 1, items.end());
    deleteAll(unused);
    items.resize(kCandidates + 1);
    // Every track has a timbre model: the stage reads the seed's and 25 more.
    daz::dsp::TimbreFeatures model;
    for (int i = 0; i < daz::dsp::TimbreFeatures::kDims; ++i) {
        model.covariance[i * 20] = model.inverse[i * 20] = 1.0f;
        model.deltaCovariance[i * 20] = model.deltaInverse[i * 20] = 1.0f;
    }
    for (const AssetItem* item : items) {
        daz::dsp::writeTimbreArchive(model,
            std::string(folders.getProfilesPath().c_str()) + "/" + idToText(item->m_properties.m_persistentID)
                + ".tmbr");
    }
    const RankedAsset seed(items[0]->m_properties, AssetResID(1, kResTypeLocal));
    UserHistory history;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RankedAsset> ranked;
        ranked.reserve(kCandidates);
        std::vector<RankedAsset*> candidates;
        for (int i = 1; i <= kCandidates; ++i) {
            ranked.emplace_back(items[i]->m_properties, AssetResID(i + 1, kResTypeLocal));
            candidates.push_back(&ranked.back());
        }
        AssetList list;
        state.ResumeTiming();
        TrackSimilarity::buildRecommendations(seed, candidates, list, history, 0, {}, {}, folders);
        benchmark::DoNotOptimize(list.count());
    }
    deleteAll(items);
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_Recommendations)->Unit(benchmark::kMillisecond);

} // namespace
