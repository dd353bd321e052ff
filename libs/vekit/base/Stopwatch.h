#pragma once

#include <cstdint>

// Measures durations on the monotonic clock and reads the current monotonic
// time. Ticks are nanoseconds of CLOCK_MONOTONIC (a tick-to-nanosecond
// factor of 1/1).
class Stopwatch {
public:
    Stopwatch() = default;

    void start();
    // Ends a measurement: updates the count, the total, the last and the
    // average duration.
    void stop();

    // The last measured duration in milliseconds; 0 before any measurement.
    double lastMilliseconds() const { return static_cast<double>(m_last) / 1000000.0; }
    uint64_t lastNanoseconds() const { return m_last; }
    uint64_t averageNanoseconds() const { return m_average; }
    uint32_t count() const { return m_count; }

    // The current monotonic time. Real-time safe (no lock, no allocation).
    static uint64_t nowTicks();
    static double nowMilliseconds();
    static double nowSeconds();

private:
    uint64_t m_start = 0;
    uint64_t m_stop = 0;
    uint32_t m_count = 0;
    uint64_t m_total = 0; // ticks
    uint64_t m_last = 0; // nanoseconds
    uint64_t m_average = 0; // nanoseconds
};
