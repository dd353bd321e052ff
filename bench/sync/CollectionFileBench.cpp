// Collection file throughput at library size: writing and gzipping 20,000
// records (goal: 1 s), parsing 20,000 entries (goal: 0.5 s) and merging them
// into a library in which half match only by content (goal: 2 s in all,
// at most 16 ms per batch of 20 on the main thread). The export from a saved
// library (its catalog read, the records collected, written and gzipped) and
// the import (parse and merge) run at 10k, 20k and 40k tracks: twice the
// library costs at most 2.1 times as much.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryUuid.h"
#include "core/sync/CollectionMerge.h"
#include "core/sync/SyncJobKind.h"
#include "core/sync/WKXRead.h"
#include "core/sync/WKXWrite.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/GZip.h"

using namespace zo::kesk;

namespace {

constexpr int kRecords = 20000;

AssetProperties record(int i)
{
    AssetProperties p(true);
    p.m_persistentID = 0x1000 + static_cast<uint64_t>(i);
    p.setZoUIDBytes(sharedUUIDGenerator());
    p.m_title = "Track " + std::to_string(i);
    p.m_artist = "Artist " + std::to_string(i % 300);
    p.setDurationMs(static_cast<uint32_t>(180000 + i));
    TrackAnalysisInfo info;
    info.setUserBPM(120.0f + static_cast<float>(i % 40));
    info.setUserDownbeat(1000);
    p.setAnalysisInfo(info, false);
    for (int c = 0; c < 4; ++c) {
        CuePoint cue;
        cue.m_position = static_cast<int64_t>(c) * 300000000;
        cue.m_hotCueIndex = c;
        p.addCuePoint(cue, false);
    }
    return p;
}

std::string scratchPath(const char* name)
{
    return "/tmp/turnova-bench-sync-" + std::to_string(::getpid()) + "-" + name;
}

struct Collector : WKXReadDelegate, WKXWriteDelegate {
    std::vector<AssetProperties> entries;
    void onHead(const zo::vekit::String&) override { }
    void onEntry(AssetProperties&& entry) override { entries.push_back(std::move(entry)); }
    void onPlaylists(std::shared_ptr<PlaylistItem>) override { }
    void onProgress(float, float) override { }
    EntryUUID getEntryUUID(const uint64_t&) override { return {}; }
    void onProgress(WKXWrite*, float, float) override { }
};

// Hands the records over to the merge in batches, moved as the sync's
// pump swaps them out.
struct MergingCollector : Collector {
    explicit MergingCollector(AssetDatabaseLocal& library)
        : database(library)
    {
    }
    void onEntry(AssetProperties&& entry) override
    {
        entries.push_back(std::move(entry));
        if (entries.size() >= 20) {
            mergePending();
        }
    }
    void mergePending()
    {
        std::vector<AssetProperties> batch;
        batch.swap(entries);
        CollectionMerge::applyImportedEntries(database, batch, kSyncJobImport);
    }
    AssetDatabaseLocal& database;
};

std::vector<AssetProperties> makeRecords(int count)
{
    std::vector<AssetProperties> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(record(i));
    }
    return made;
}

const std::vector<AssetProperties>& records()
{
    static const std::vector<AssetProperties> all = makeRecords(kRecords);
    return all;
}

// A home folder whose catalog holds count tracks; removed with the object.
class SavedLibrary {
public:
    explicit SavedLibrary(int count)
        : m_home(std::filesystem::temp_directory_path()
            / ("turnova-bench-library-" + std::to_string(::getpid()) + "-" + std::to_string(count)))
    {
        std::filesystem::create_directories(m_home);
        folders = std::make_shared<DirectoryMap>(zo::vekit::String(m_home.string().c_str()), zo::vekit::String(""));
        std::filesystem::create_directories(
            folders->getCatalogPath().toStdString().substr(0, folders->getCatalogPath().toStdString().rfind('/')));
        std::vector<AssetItem*> items;
        for (const AssetProperties& p : makeRecords(count)) {
            auto* item = new AssetItem(true);
            item->m_properties = p;
            items.push_back(item);
        }
        writeAssetListFile(folders->getCatalogPath(), items);
        for (AssetItem* item : items) {
            delete item;
        }
    }
    ~SavedLibrary() { std::filesystem::remove_all(m_home); }
    SavedLibrary(const SavedLibrary&) = delete;
    SavedLibrary& operator=(const SavedLibrary&) = delete;

    std::shared_ptr<DirectoryMap> folders;

private:
    std::filesystem::path m_home;
};

// What the collection sync's export does from a saved library: the catalog
// read, every track's record collected, the file written and gzipped.
void BM_ExportLibrary(benchmark::State& state)
{
    SavedLibrary library(static_cast<int>(state.range(0)));
    const std::string plain = scratchPath("library.wkx");
    Collector collector;
    for (auto _ : state) {
        AssetDatabaseLocal database;
        database.initialize(library.folders);
        database.loadAssetList();
        std::vector<AssetProperties> entries;
        const auto& assets = database.assets();
        for (std::size_t i = 0; i < assets.count(); ++i) {
            if (assets[i] != nullptr && assets[i]->m_properties.m_persistentID != 0) {
                entries.push_back(assets[i]->m_properties);
            }
        }
        WKXWrite(&collector).write(plain, entries, nullptr);
        GZip::zip(plain, plain + ".gz");
    }
    ::unlink(plain.c_str());
    ::unlink((plain + ".gz").c_str());
}
BENCHMARK(BM_ExportLibrary)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The import of a collection of as many tracks into that library: the file
// parsed, the entries merged in batches of 20 as the main loop does.
void BM_ImportCollection(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<AssetProperties> library = makeRecords(count);
    const std::string plain = scratchPath("import.wkx");
    Collector writerSide;
    WKXWrite(&writerSide).write(plain, library, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        auto database = std::make_unique<AssetDatabaseLocal>();
        for (const AssetProperties& p : library) {
            auto* item = new AssetItem(true);
            item->m_properties = p;
            database->addAsset(item);
        }
        state.ResumeTiming();
        // Merged in batches of 20 as the records arrive, as the sync's
        // main-loop pump takes them from its parsing thread.
        MergingCollector collector(*database);
        WKXRead(&collector).parseFile(plain);
        collector.mergePending();
        // The library outlives an import: its teardown is not timed.
        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
    ::unlink(plain.c_str());
}
BENCHMARK(BM_ImportCollection)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_ExportWriteAndGzip(benchmark::State& state)
{
    const std::string plain = scratchPath("export.wkx");
    Collector collector;
    records(); // made once, outside the timing
    for (auto _ : state) {
        WKXWrite writer(&collector);
        writer.write(plain, records(), nullptr);
        GZip::zip(plain, plain + ".gz");
    }
    ::unlink(plain.c_str());
    ::unlink((plain + ".gz").c_str());
}
BENCHMARK(BM_ExportWriteAndGzip)->Unit(benchmark::kMillisecond);

void BM_ExportWriteOnly(benchmark::State& state)
{
    const std::string plain = scratchPath("write.wkx");
    Collector collector;
    records();
    for (auto _ : state) {
        WKXWrite writer(&collector);
        writer.write(plain, records(), nullptr);
    }
    ::unlink(plain.c_str());
}
BENCHMARK(BM_ExportWriteOnly)->Unit(benchmark::kMillisecond);

void BM_GzipCollection(benchmark::State& state)
{
    const std::string plain = scratchPath("zip.wkx");
    Collector collector;
    WKXWrite(&collector).write(plain, records(), nullptr);
    for (auto _ : state) {
        GZip::zip(plain, plain + ".gz");
    }
    ::unlink(plain.c_str());
    ::unlink((plain + ".gz").c_str());
}
BENCHMARK(BM_GzipCollection)->Unit(benchmark::kMillisecond);

void BM_ParseCollection(benchmark::State& state)
{
    const std::string plain = scratchPath("parse.wkx");
    Collector writerSide;
    WKXWrite(&writerSide).write(plain, records(), nullptr);
    for (auto _ : state) {
        Collector collector;
        WKXRead(&collector).parseFile(plain);
        benchmark::DoNotOptimize(collector.entries.size());
    }
    ::unlink(plain.c_str());
}
BENCHMARK(BM_ParseCollection)->Unit(benchmark::kMillisecond);

// Half the imported entries carry unknown ids and UUIDs and match by content.
void BM_MergeIntoLibrary(benchmark::State& state)
{
    std::vector<AssetProperties> imported = records();
    for (std::size_t i = 0; i < imported.size(); i += 2) {
        imported[i].m_persistentID = 0x900000 + i;
        imported[i].setZoUIDBytes(sharedUUIDGenerator());
    }
    double worstBatch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AssetDatabaseLocal database;
        for (const AssetProperties& p : records()) {
            auto* item = new AssetItem(true);
            item->m_properties = p;
            item->m_properties.setZoUIDBytes(sharedUUIDGenerator());
            database.addAsset(item);
        }
        state.ResumeTiming();
        for (std::size_t at = 0; at < imported.size(); at += 20) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<AssetProperties> batch(imported.begin() + static_cast<std::ptrdiff_t>(at),
                imported.begin() + static_cast<std::ptrdiff_t>(std::min(at + 20, imported.size())));
            CollectionMerge::applyImportedEntries(database, batch, kSyncJobImport);
            worstBatch = std::max(worstBatch,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["worst_batch_ms"] = worstBatch;
}
BENCHMARK(BM_MergeIntoLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
