#include <benchmark/benchmark.h>

#include "vekit/base/AtomicQueue.h"
#include "vekit/base/Command.h"

// One push and one pop of a full command on one thread; the target is at
// least 20 million pairs per second.
static void BM_AtomicQueueCommandPushPop(benchmark::State& state)
{
    AtomicQueue<Command> queue;
    Command in(kCmdJogTurn, 0);
    in.setParam(13, 5);
    in.setParam(109, true);
    Command out;
    for (auto _ : state) {
        queue.push(in);
        queue.pop(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtomicQueueCommandPushPop);
