// The library's load at the start as the main thread sees it: a 20,000-track
// catalog (four cues a track) read on its own thread and entered by the
// frames' updates. Counted in the main thread's own CPU: the longest turn,
// the turns and their sum. Argument 0 enters it in one turn (the load
// waited for whole, as saves and the start still do), 1 as the frames do.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/library/files/AssetListFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/CuePoint.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/ThreadCpuClock.h"
#include "zolibs/gp/Init_GP.h"

namespace {

using zo::vekit::String;

constexpr int kTracks = 20000;

// A home whose catalog holds kTracks tracks.
struct LibraryHome {
    LibraryHome()
    {
        char pattern[] = "/tmp/turnova-load-bench-XXXXXX";
        home = mkdtemp(pattern);
        std::filesystem::create_directories(home + "/Music");
        folders = std::make_shared<zo::kesk::DirectoryMap>(String(home.c_str()), String(""));
        std::filesystem::create_directories(std::filesystem::path(folders->getCatalogPath().c_str()).parent_path());
        std::vector<zo::kesk::AssetItem*> items;
        for (int i = 0; i < kTracks; ++i) {
            auto* item = new zo::kesk::AssetItem(true);
            zo::kesk::AssetProperties& p = item->m_properties;
            p.m_persistentID = 0x1000 + static_cast<uint64_t>(i);
            p.m_title = String::format("Track %d", i);
            p.m_artist = String::format("Artist %d", i % 300);
            p.m_album = String::format("Album %d", i % 900);
            p.setDurationMs(180000u + static_cast<uint32_t>(i));
            for (int c = 0; c < 4; ++c) {
                zo::kesk::CuePoint cue;
                cue.m_position = c * 300000000LL;
                cue.m_hotCueIndex = c;
                p.addCuePoint(cue, false);
            }
            item->m_filename = String::format("Music/track%05d.mp3", i);
            items.push_back(item);
        }
        zo::kesk::writeAssetListFile(folders->getCatalogPath(), items);
        for (auto* item : items)
            delete item;
    }
    ~LibraryHome()
    {
        if (ZO::GP::isInitialised())
            ZO::GP::Exit_GP();
        std::filesystem::remove_all(home);
    }
    std::string home;
    std::shared_ptr<zo::kesk::DirectoryMap> folders;
};

void BM_LibraryLoadTurns(benchmark::State& state)
{
    LibraryHome library;
    const bool stepped = state.range(0) != 0;
    double longest = 0.0;
    double total = 0.0;
    double turns = 0.0;
    for (auto _ : state) {
        auto session = std::make_unique<zo::kesk::SessionMgr>([] { return false; });
        session->initialize(library.folders);
        double spent = 0.0;
        while (!session->isLibraryLoaded()) {
            // The frames wait for nothing: a turn before the read ends is empty.
            if (!session->isLibraryReadDone()) {
                std::this_thread::yield();
                continue;
            }
            const double began = zo::vekit::ThreadCpuClock::now();
            if (stepped) {
                zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> out;
                session->update(out);
            } else {
                session->loadLibrary();
            }
            const double took = zo::vekit::ThreadCpuClock::now() - began;
            longest = std::max(longest, took);
            spent += took;
            turns += 1.0;
        }
        total += spent;
        state.SetIterationTime(spent);
        session.reset();
        ZO::GP::Exit_GP(); // each session starts the library again
    }
    state.counters["longest_turn_ms"] = longest * 1000.0;
    state.counters["turns"] = turns / static_cast<double>(state.iterations());
    state.counters["main_thread_ms"] = total * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LibraryLoadTurns)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
