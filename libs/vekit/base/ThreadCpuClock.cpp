/*
 * Reads the calling thread's CPU time as seconds, unless a source held in an atomic pointer shared
 * by all threads is set and answers instead.
 */
#include "vekit/base/ThreadCpuClock.h"

#include <atomic>
#include <ctime>

namespace zo::vekit {

namespace {

std::atomic<ThreadCpuClock::Source> g_source { nullptr };

} // namespace

double ThreadCpuClock::now()
{
    if (const Source source = g_source.load()) {
        return source();
    }
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void ThreadCpuClock::setSource(Source source)
{
    g_source.store(source);
}

} // namespace zo::vekit
