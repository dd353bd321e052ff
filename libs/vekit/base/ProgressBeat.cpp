/*
 * Counts steps in one process-wide atomic; relaxed order is enough because no other data is
 * published through it.
 */
#include "vekit/base/ProgressBeat.h"

#include <atomic>

namespace zo::vekit {

namespace {

std::atomic<std::uint64_t> g_beats { 0 };

} // namespace

void ProgressBeat::beat()
{
    g_beats.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ProgressBeat::count()
{
    return g_beats.load(std::memory_order_relaxed);
}

} // namespace zo::vekit
