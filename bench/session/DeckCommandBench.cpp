// Deck performance commands on the main thread: 200 forwarded commands in
// one frame on two decks (pad presses and releases, jog turns, slicer
// moves) stay within 2 ms; a jog turn on its own allocates nothing.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "AllocationCount.h"
#include "TwoDeckBenchSession.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/ControlBridge.h"

namespace {
std::atomic<uint64_t> g_allocations { 0 };
} // namespace

uint64_t benchAllocationCount()
{
    return g_allocations.load(std::memory_order_relaxed);
}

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

Command performanceCommand(int i)
{
    static constexpr int kIds[] = { kCmdHotCuePadDown, kCmdHotCuePadUp, kCmdJogTurn, kCmdSlicerPadMove };
    Command command(kIds[i % 4]);
    command.setParam(Command::kKeyDeckPosition, (i / 4) % 2);
    command.setParam(CommandKey::kPad, (i / 8) % 8); // pad
    command.setParam(CommandKey::kSteps, (i % 7) - 3); // jog steps
    command.setParam(CommandKey::kTouchId, 1); // touch id
    command.setParam(CommandKey::Slicer::kColumn, i % 8); // slicer column
    return command;
}

void BM_TwoHundredDeckCommandsInOneFrame(benchmark::State& state)
{
    bench_session::TwoDeckBenchSession bench("deck-command-bench");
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
    bench_session::TwoDeckBenchSession bench("deck-command-bench");
    zo::kesk::DeckController* deck = bench.session->deckControllers().get(0);
    zo::kesk::DeckSettings settings = bench.session->deckSettings();
    Command turn(kCmdJogTurn);
    turn.setParam(CommandKey::kSteps, 3);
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
