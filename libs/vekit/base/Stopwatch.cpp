/*
 * Turns CLOCK_MONOTONIC readings into nanosecond durations; stop measures from the latest start,
 * so without one the clock's entire reading counts as the duration.
 */
#include "vekit/base/Stopwatch.h"

#include <ctime>

uint64_t Stopwatch::nowTicks()
{
    struct timespec now { };
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

double Stopwatch::nowMilliseconds()
{
    return static_cast<double>(nowTicks()) / 1000000.0;
}

double Stopwatch::nowSeconds()
{
    return static_cast<double>(nowTicks()) / 1000000000.0;
}

void Stopwatch::start()
{
    m_start = nowTicks();
}

void Stopwatch::stop()
{
    m_stop = nowTicks();
    const uint64_t elapsed = m_stop - m_start;
    ++m_count;
    m_total += elapsed;
    m_last = elapsed;
    // Integer division rounds down: durations of 3 and 4 average 3.
    m_average = m_total / m_count;
}
