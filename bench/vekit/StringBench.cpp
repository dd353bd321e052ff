/*
 * Times two string operations, formatting an integer with a float and replacing a substring, with
 * each result kept from being optimised away.
 */
#include <benchmark/benchmark.h>

#include "vekit/base/String.h"

static void BM_StringFormat(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(zo::vekit::String::format("deck %d at %.2f BPM", 1, 128.0));
    }
}
BENCHMARK(BM_StringFormat);

static void BM_StringReplace(benchmark::State& state)
{
    // The searched word occurs twice in this text.
    const zo::vekit::String text("artwork-large-large.jpg");
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.replace(zo::vekit::String("large"), zo::vekit::String("t300x300")));
    }
}
BENCHMARK(BM_StringReplace);
