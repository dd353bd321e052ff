// The merge of a music-folder scan into a library of 20,000 tracks runs on
// the main thread a step per frame: no step (and no frame of the periodic
// save that takes out the tracks the scan no longer saw) may hold the frame
// for more than about 20 ms of its own CPU time. Each case reports its
// longest step; the time of an iteration is that of all its steps together.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "GeneratedTrack.h"
#include "core/library_manager/AssetMgr.h"
#include "core/processing/SongProcessEntry.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/ThreadCpuClock.h"

namespace {

using namespace zo::kesk;
using zo::vekit::String;

constexpr int kLibraryTracks = 20000;

// Track i as the scan sees its file: its tags and the key of its content.
AssetProperties* scannedTrack(int i)
{
    std::unique_ptr<AssetItem> item(bench_library::generatedTrack(i, 120.0f + static_cast<float>(i % 40)));
    auto* track = new AssetProperties(item->m_properties);
    track->setContentKey({ 5000000 + static_cast<uint64_t>(i), 0xC0FFEE000000ull + static_cast<uint64_t>(i) });
    return track;
}

// A started manager in a temporary home folder over the library the scans
// of tracks [0, known) made, removed again at the end.
struct ScannedLibrary {
    explicit ScannedLibrary(int known)
        : home(std::filesystem::temp_directory_path()
            / ("turnova-merge-bench-" + std::to_string(getpid()) + "-" + std::to_string(++made)))
        , mgr(nullptr)
    {
        std::filesystem::create_directories(home);
        mgr.initialize(std::make_shared<DirectoryMap>(String(home.c_str()), String("")));
        for (int i = 0; i < known; ++i) {
            AssetItem* item = bench_library::generatedTrack(i, 120.0f + static_cast<float>(i % 40));
            std::unique_ptr<AssetProperties> scanned(scannedTrack(i));
            item->m_properties.setContentKey(scanned->getContentKey());
            mgr.database()->addAsset(item);
        }
    }
    ~ScannedLibrary()
    {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    static inline int made = 0;
    std::filesystem::path home;
    AssetMgr mgr;
};

// The main thread's own CPU time in ms: a loaded machine's other work does
// not count.
double threadMilliseconds()
{
    return zo::vekit::ThreadCpuClock::now() * 1000.0;
}

// Frames run until done answers true, the disk's work awaited between them
// outside the time.
struct Frames {
    int count = 0;
    // CPU time, ms.
    double total = 0.0;
    double longest = 0.0;
};

template <typename Frame> Frames runFrames(Frame frame)
{
    Frames frames;
    for (;;) {
        const double start = threadMilliseconds();
        const bool done = frame();
        const double took = threadMilliseconds() - start;
        ++frames.count;
        frames.total += took;
        frames.longest = std::max(frames.longest, took);
        if (done) {
            return frames;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The library of tracks [0, known) merges a scan of tracks [0, seen); the
// periodic save's frames then take out the tracks the scan no longer saw.
void mergeScan(benchmark::State& state, int known, int seen)
{
    double longestMergeStep = 0.0;
    double longestSaveFrame = 0.0;
    int mergeFrames = 0;
    for (auto _ : state) {
        ScannedLibrary library(known);
        zo::vekit::SimplePtrArray<AssetProperties*> scan;
        for (int i = 0; i < seen; ++i) {
            scan.add(scannedTrack(i));
        }
        AssetMgr& mgr = library.mgr;
        bool begun = false;
        const Frames merge = runFrames([&] {
            if (!std::exchange(begun, true)) {
                mgr.beginLibraryScanMerge(std::move(scan));
            }
            return mgr.continueLibraryScanMerge().has_value();
        });
        const Frames save = runFrames([&] { return !mgr.stepChangedDatabasesSave(); });
        state.SetIterationTime((merge.total + save.total) / 1000.0);
        longestMergeStep = std::max(longestMergeStep, merge.longest);
        longestSaveFrame = std::max(longestSaveFrame, save.longest);
        mergeFrames = merge.count;
        benchmark::DoNotOptimize(mgr.database()->assets().count());
    }
    state.counters["longest_merge_step_ms"] = longestMergeStep;
    state.counters["longest_save_frame_ms"] = longestSaveFrame;
    state.counters["merge_frames"] = mergeFrames;
}

// Every file still in place: the scan of an unchanged folder.
void BM_ScanMergeAllSeen(benchmark::State& state)
{
    mergeScan(state, kLibraryTracks, kLibraryTracks);
}
BENCHMARK(BM_ScanMergeAllSeen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Half the library's files gone (a drive of half the music unplugged):
// 10,000 tracks kept aside and taken out.
void BM_ScanMergeHalfGone(benchmark::State& state)
{
    mergeScan(state, kLibraryTracks, kLibraryTracks / 2);
}
BENCHMARK(BM_ScanMergeHalfGone)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The first scan of a music folder of 20,000 files into an empty library.
void BM_ScanMergeAllNew(benchmark::State& state)
{
    mergeScan(state, 0, kLibraryTracks);
}
BENCHMARK(BM_ScanMergeAllNew)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// The library's share of the restore's frame once the merge is done, for a
// music folder of 20,000 songs: each song's analysed flag and path
// (refreshSongLibItems), the check for genres and the removal of missing
// tracks (none), in ms of CPU.
void BM_RestoreFrameLibraryWork(benchmark::State& state)
{
    ScannedLibrary library(kLibraryTracks);
    AssetMgr& mgr = library.mgr;
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    for (int i = 0; i < kLibraryTracks; ++i) {
        auto* song = new SongProcessEntry();
        song->m_persistentID = 0x1000000000ull + static_cast<uint64_t>(i);
        song->m_filePath = String::format("/music/Artist %d/Track %d.mp3", i % 700, i);
        songs.add(song);
    }
    double longest = 0.0;
    for (auto _ : state) {
        const double start = threadMilliseconds();
        mgr.refreshSongLibItems(songs);
        benchmark::DoNotOptimize(mgr.hasGenres());
        mgr.removeMissingTracks();
        const double took = threadMilliseconds() - start;
        state.SetIterationTime(took / 1000.0);
        longest = std::max(longest, took);
    }
    state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(BM_RestoreFrameLibraryWork)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
