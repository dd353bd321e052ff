// The session manager's per-frame costs: update with two decks and empty
// queues (budget 0.5 ms, 3 % of a 16.7 ms frame), update with a full
// controller ring of 256 commands (budget 2 ms), and one controller-state
// copy (budget 5 us; it never blocks the main thread).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "TwoDeckBenchSession.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/ControlBridge.h"

namespace {

void BM_UpdateEmptyQueues(benchmark::State& state)
{
    bench_session::TwoDeckBenchSession bench("session-bench");
    for (auto _ : state)
        bench.frame();
}
BENCHMARK(BM_UpdateEmptyQueues)->Unit(benchmark::kMicrosecond);

void BM_UpdateFullControllerRing(benchmark::State& state)
{
    bench_session::TwoDeckBenchSession bench("session-bench");
    ControlBridge& bridge = ControlBridge::instance();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 255; ++i) {
            Command command(i % 2 == 0 ? kCmdTempoFader : kCmdToggleDeckCue);
            command.setParam(Command::kKeyDeckPosition, i % 4 < 2 ? 0 : 1);
            command.setParam(CommandKey::kValue, static_cast<float>(i) / 255.0f);
            bridge.pushCommand(command);
        }
        state.ResumeTiming();
        bench.frame();
    }
}
BENCHMARK(BM_UpdateFullControllerRing)->Unit(benchmark::kMicrosecond);

void BM_GetControlState(benchmark::State& state)
{
    bench_session::TwoDeckBenchSession bench("session-bench");
    ControlState copy;
    for (auto _ : state) {
        bench.session->getControlState(copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_GetControlState)->Unit(benchmark::kMicrosecond);

} // namespace
