/*
 * Returns wall-clock seconds, or the answer of a replaceable clock function held in one atomic
 * pointer.
 */
#include "vekit/base/CurrentTime.h"

#include <atomic>
#include <ctime>

namespace zo::vekit {

namespace {

std::atomic<CurrentTimeSource> g_source { nullptr };

} // namespace

double currentTime()
{
    // A single load serves both the test and the call, so a concurrent reset to null cannot slip
    // between them.
    if (const CurrentTimeSource source = g_source.load(std::memory_order_relaxed)) {
        return source();
    }
    struct timespec now { };
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec / 1000) / 1000000.0;
}

void setCurrentTimeSource(CurrentTimeSource source)
{
    g_source.store(source, std::memory_order_relaxed);
}

} // namespace zo::vekit
