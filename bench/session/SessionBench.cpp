// The session manager's per-frame costs: update with two decks and empty
// queues (budget 0.5 ms, 3 % of a 16.7 ms frame), update with a full
// controller ring of 256 commands (budget 2 ms), and one controller-state
// copy (budget 5 us; it never blocks the main thread).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/DirectoryMap.h"
#include "zolibs/gp/Init_GP.h"

namespace {

using zo::vekit::String;

// A session on a fresh temporary home with two (empty) decks.
struct BenchSession {
    BenchSession()
    {
        char pattern[] = "/tmp/turnova-session-bench-XXXXXX";
        home = mkdtemp(pattern);
        std::filesystem::create_directories(home + "/Music");
        session = std::make_unique<zo::kesk::SessionMgr>();
        session->initialize(std::make_shared<zo::kesk::DirectoryMap>(String(home.c_str()), String("")));
        for (int position = 0; position < 2; ++position) {
            auto player = std::make_unique<zo::kesk::DeckPlayer>(session->engine());
            player->SetDeckIndex(position);
            session->adoptDeckController(std::make_unique<zo::kesk::DeckController>(std::move(player)));
        }
        frame();
        frame();
    }
    ~BenchSession()
    {
        session.reset();
        ZO::GP::Exit_GP();
        std::filesystem::remove_all(home);
    }
    void frame()
    {
        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> out;
        session->update(out);
    }
    std::string home;
    std::unique_ptr<zo::kesk::SessionMgr> session;
};

void BM_UpdateEmptyQueues(benchmark::State& state)
{
    BenchSession bench;
    for (auto _ : state)
        bench.frame();
}
BENCHMARK(BM_UpdateEmptyQueues)->Unit(benchmark::kMicrosecond);

void BM_UpdateFullControllerRing(benchmark::State& state)
{
    BenchSession bench;
    ControlBridge& bridge = ControlBridge::instance();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 255; ++i) {
            Command command(i % 2 == 0 ? kCmdTempoFader : kCmdToggleDeckCue);
            command.setParam(Command::kKeyDeckPosition, i % 4 < 2 ? 0 : 1);
            command.setParam(7, static_cast<float>(i) / 255.0f);
            bridge.pushCommand(command);
        }
        state.ResumeTiming();
        bench.frame();
    }
}
BENCHMARK(BM_UpdateFullControllerRing)->Unit(benchmark::kMicrosecond);

void BM_GetControlState(benchmark::State& state)
{
    BenchSession bench;
    ControlState copy;
    for (auto _ : state) {
        bench.session->getControlState(copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_GetControlState)->Unit(benchmark::kMicrosecond);

} // namespace
