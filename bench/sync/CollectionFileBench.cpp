// Collection file throughput at library size: writing and gzipping 20,000
// records (goal: 1 s), parsing 20,000 entries (goal: 0.5 s) and merging them
// into a library in which half match only by content (goal: 2 s in all,
// at most 16 ms per batch of 20 on the main thread).

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryUuid.h"
#include "core/sync/CollectionMerge.h"
#include "core/sync/SyncJobKind.h"
#include "core/sync/WKXRead.h"
#include "core/sync/WKXWrite.h"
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
    void onEntry(const AssetProperties& entry) override { entries.push_back(entry); }
    void onPlaylists(std::shared_ptr<PlaylistItem>) override { }
    void onProgress(float, float) override { }
    EntryUUID getEntryUUID(const uint64_t&) override { return {}; }
    void onProgress(WKXWrite*, float, float) override { }
};

const std::vector<AssetProperties>& records()
{
    static const std::vector<AssetProperties> all = [] {
        std::vector<AssetProperties> made;
        for (int i = 0; i < kRecords; ++i) {
            made.push_back(record(i));
        }
        return made;
    }();
    return all;
}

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
