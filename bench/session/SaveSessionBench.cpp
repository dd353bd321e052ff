// Saving the session on the way into the background: "session.xml" with two
// decks, the session track list, a service pass of the decks and the
// library's databases. The background transition allows 20 ms for it. And
// restoring a session file of thousands of snapshots.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "AllocationCount.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "platform/ui/HeapTuning.h"
#include "vekit/base/DirectoryMap.h"
#include "zolibs/gp/Init_GP.h"

namespace {

using zo::vekit::String;

// A session on a fresh temporary home, restored (two empty decks at
// 120 BPM), so that saving writes its file.
struct RestoredSession {
    RestoredSession()
    {
        char pattern[] = "/tmp/turnova-save-bench-XXXXXX";
        home = mkdtemp(pattern);
        std::filesystem::create_directories(home + "/Music");
        session = std::make_unique<zo::kesk::SessionMgr>();
        session->initialize(std::make_shared<zo::kesk::DirectoryMap>(String(home.c_str()), String("")));
        session->sessionRestore().restoreSession();
    }
    ~RestoredSession()
    {
        session.reset();
        ZO::GP::Exit_GP();
        std::filesystem::remove_all(home);
    }
    std::string home;
    std::unique_ptr<zo::kesk::SessionMgr> session;
};

void BM_SaveSessionTwoDecks(benchmark::State& state)
{
    RestoredSession bench;
    for (auto _ : state)
        bench.session->sessionFile().saveSession();
    state.counters["decks"] = static_cast<double>(bench.session->deckControllers().count());
    state.counters["written"] = std::filesystem::exists(bench.session->sessionFile().sessionFilePath().c_str()) ? 1 : 0;
}
BENCHMARK(BM_SaveSessionTwoDecks)->Unit(benchmark::kMillisecond);

// Restoring a session file of many deck snapshots (as a damaged or hostile
// file may hold), none of whose tracks is in the library: every snapshot is
// tried, the worst case. Its time grows with the file.
void BM_RestoreSessionSnapshots(benchmark::State& state)
{
    // The application restores its session under the heap settings its main
    // applies; glibc's default, which moves its own thresholds as large
    // blocks come and go, made the 32,000 case's allocations several times
    // dearer per snapshot than the 8,000 case's.
    zo::platform::ui::HeapTuning::applyForDrawing();
    RestoredSession bench;
    std::string snapshots;
    for (int64_t i = 0; i < state.range(0); ++i)
        snapshots += "<snapshot deckpos=\"" + std::to_string(i % 2) + "\" sync=\"0\" keylock=\"1\"><clip uid=\""
            + std::to_string(10000000000000000 + i)
            + "\" gain=\"1\" restype=\"local\"/><efx slot=\"0\" type=\"3\"/></snapshot>";
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><document><set bpm=\"124\"/><snapshotlist>"
        + snapshots + "</snapshotlist></document>";
    const std::string path = bench.session->sessionFile().sessionFilePath().c_str();
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(path) << text;
        state.ResumeTiming();
        const uint64_t before = benchAllocationCount();
        bench.session->sessionRestore().restoreSession();
        allocations += benchAllocationCount() - before;
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["decks"] = static_cast<double>(bench.session->deckControllers().count());
    // The same for every size when the work grows with the file.
    state.counters["allocs/snapshot"] = static_cast<double>(allocations) / static_cast<double>(state.iterations())
        / static_cast<double>(state.range(0));
}
// 32,000 shows the growth once the file's records no longer fit the caches.
BENCHMARK(BM_RestoreSessionSnapshots)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

} // namespace
