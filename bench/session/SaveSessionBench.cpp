// Saving the session on the way into the background: "session.xml" with two
// decks, the session track list, a service pass of the decks and the
// library's databases. The background transition allows 20 ms for it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/session_manager/SessionMgr.h"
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
        session->restoreSession();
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
        bench.session->saveSession();
    state.counters["decks"] = static_cast<double>(bench.session->deckControllers().count());
    state.counters["written"] = std::filesystem::exists(bench.session->sessionFilePath().c_str()) ? 1 : 0;
}
BENCHMARK(BM_SaveSessionTwoDecks)->Unit(benchmark::kMillisecond);

} // namespace
