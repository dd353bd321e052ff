// Deck performance commands on the main thread: 200 forwarded commands in
// one frame on two decks (pad presses and releases, jog turns, slicer
// moves) stay within 2 ms; a jog turn on its own allocates nothing.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/DeckSettings.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/DirectoryMap.h"
#include "zolibs/gp/Init_GP.h"

namespace {
std::atomic<uint64_t> g_allocations { 0 };
} // namespace

// Counts every allocation of the benchmark binary.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using zo::vekit::String;

// A session on a fresh temporary home with two (empty) decks.
struct DeckBenchSession {
    DeckBenchSession()
    {
        char pattern[] = "/tmp/turnova-deck-command-bench-XXXXXX";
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
    ~DeckBenchSession()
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

Command performanceCommand(int i)
{
    static constexpr int kIds[] = { kCmdHotCuePadDown, kCmdHotCuePadUp, kCmdJogTurn, kCmdSlicerPadMove };
    Command command(kIds[i % 4]);
    command.setParam(Command::kKeyDeckPosition, (i / 4) % 2);
    command.setParam(39, (i / 8) % 8); // pad
    command.setParam(13, (i % 7) - 3); // jog steps
    command.setParam(53, 1); // touch id
    command.setParam(62, i % 8); // slicer column
    return command;
}

void BM_TwoHundredDeckCommandsInOneFrame(benchmark::State& state)
{
    DeckBenchSession bench;
    ControlBridge& bridge = ControlBridge::instance();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 200; ++i)
            bridge.pushCommand(performanceCommand(i));
        state.ResumeTiming();
        bench.frame();
    }
}
BENCHMARK(BM_TwoHundredDeckCommandsInOneFrame)->Unit(benchmark::kMicrosecond);

void BM_JogTurnAllocations(benchmark::State& state)
{
    DeckBenchSession bench;
    zo::kesk::DeckController* deck = bench.session->deckControllers().get(0);
    zo::kesk::DeckSettings settings = bench.session->deckSettings();
    Command turn(kCmdJogTurn);
    turn.setParam(13, 3);
    Command reply;
    uint64_t allocations = 0;
    uint64_t turns = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        deck->handleCommand(turn, settings, reply);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++turns;
    }
    state.counters["allocations_per_turn"] = static_cast<double>(allocations) / static_cast<double>(turns);
}
BENCHMARK(BM_JogTurnAllocations)->Unit(benchmark::kMicrosecond);

} // namespace
