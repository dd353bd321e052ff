#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Signal checks of the stretching tests, on 8.24 samples at 44100 Hz.
namespace tone_analysis {

// Power of one frequency over the samples (Goertzel filter).
inline double goertzelPower(const std::vector<int32_t>& x, size_t from, size_t count, double hz)
{
    const double w = 2.0 * M_PI * hz / 44100.0;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count && i < x.size(); ++i) {
        const double s0 = x[i] / 16777216.0 + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The frequency of largest power among lowHz..highHz in 1 Hz steps.
inline double dominantFrequency(const std::vector<int32_t>& x, size_t from, size_t count, double lowHz, double highHz)
{
    double best = lowHz, bestPower = -1;
    for (double hz = lowHz; hz <= highHz; hz += 1.0) {
        const double p = goertzelPower(x, from, count, hz);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

// Index after the last sample whose magnitude exceeds the threshold (8.24).
inline size_t soundingLength(const std::vector<int32_t>& x, int32_t threshold)
{
    for (size_t i = x.size(); i-- > 0;)
        if (std::abs(x[i]) > threshold)
            return i + 1;
    return 0;
}

// Index of the first sample whose magnitude exceeds the threshold.
inline size_t soundingStart(const std::vector<int32_t>& x, int32_t threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i]) > threshold)
            return i;
    return x.size();
}

} // namespace tone_analysis
