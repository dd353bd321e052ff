#pragma once

#include <cstdint>

namespace zo::kesk {

// Averages the difference between the jog wheel's tick rate and a voice's
// rate over blocks of N values and adds it back as a correction, so a
// scratching voice tracks the platter without drifting.
class RateAverager {
public:
    explicit RateAverager(int32_t n = 22) { Reset(n); }

    // A new size, or 0 to keep the present one.
    void Reset(int32_t n);
    // Answers rate + the last average.
    float Push(float value, float rate);

    int32_t size = 22;
    int32_t count = 0;
    float sum = 0.0f;
    float lastAverage = 0.0f;
};

} // namespace zo::kesk
