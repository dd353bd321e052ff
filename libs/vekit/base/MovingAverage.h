#pragma once

#include <cstdint>
#include <memory>

// The mean of the last N floats pushed (of all of them while fewer than N
// were pushed). Used to smooth the jog-wheel velocity.
class MovingAverage {
public:
    explicit MovingAverage(uint32_t size);
    MovingAverage(const MovingAverage&) = delete;
    MovingAverage& operator=(const MovingAverage&) = delete;

    // Adds v as the newest value and answers the mean. No allocation: safe
    // on the controller input thread.
    float push(float v);
    // Zeroes the values but keeps the count, so the mean ramps up from 0
    // again over the next N pushes instead of starting over.
    void reset();

    uint32_t size() const { return m_size; }
    int32_t count() const { return m_count; }

private:
    uint32_t m_size;
    int32_t m_count = 0;
    std::unique_ptr<float[]> m_values; // newest first
};
