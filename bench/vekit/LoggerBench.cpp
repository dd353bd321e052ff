#include <benchmark/benchmark.h>

#include "vekit/base/Logger.h"

// A formatted line with no destination listening; the target is at most
// 1 microsecond per call.
static void BM_LogfWithoutDestination(benchmark::State& state)
{
    auto& logger = zo::logger::Logger::instance();
    int n = 0;
    for (auto _ : state) {
        logger.logf("deck %d jog %d at %.3f\n", n & 1, n, n * 0.5);
        ++n;
    }
}
BENCHMARK(BM_LogfWithoutDestination);
