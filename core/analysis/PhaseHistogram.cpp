/*
 * Folds transient times into one period and spreads each strength over neighbouring bins, wrapping
 * at the ends. Strengths add up over repeated calls, since nothing here clears the bins. The
 * running total must change along with the bins, because the variance takes its mean from it.
 */
#include "core/analysis/PhaseHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace daz::dsp {

PhaseHistogram::PhaseHistogram(int32_t bins)
    : m_values(static_cast<size_t>(std::max(bins, 1)), 0.0f)
{
}

float PhaseHistogram::fill(const std::vector<Transient>& transients, float period, float offset)
{
    const int32_t count = bins();
    for (const Transient& t : transients) {
        const float phase = std::fmod(static_cast<float>(t.position) + offset, period);
        // With 100 bins, a period of 0.5 and no offset, position 1.375 has phase 0.375 and falls
        // in bin 75.
        const float scaled = std::floor(static_cast<float>(count) * (phase / period));
        // A NaN phase lands in bin 0 rather than outside the histogram.
        const int32_t first = scaled >= 0.0f ? std::min(static_cast<int32_t>(std::min(scaled, 1e9f)), count - 1) : 0;
        for (int32_t i = -5; i <= 5; ++i) {
            // The weights fall from 1 to 0 at five bins away and sum to 5, so each transient adds
            // five times its strength to the total.
            const float weight = t.strength * (1.0f - static_cast<float>(std::abs(i)) / 5.0f);
            const int32_t bin = ((first + i) % count + count) % count;
            m_values[static_cast<size_t>(bin)] += weight;
            m_total += weight;
        }
    }
    return variance();
}

void PhaseHistogram::add(const std::vector<float>& values)
{
    const size_t n = std::min(values.size(), m_values.size());
    for (size_t i = 0; i < n; ++i) {
        m_values[i] += values[i];
        m_total += values[i];
    }
}

float PhaseHistogram::variance() const
{
    const float mean = m_total / static_cast<float>(bins());
    float sum = 0.0f;
    for (float v : m_values)
        sum += (mean - v) * (mean - v);
    return sum / static_cast<float>(bins());
}

int32_t PhaseHistogram::peak() const
{
    int32_t best = -1;
    float bestValue = 0.0f;
    for (int32_t i = 0; i < bins(); ++i) {
        if (m_values[static_cast<size_t>(i)] > bestValue) {
            bestValue = m_values[static_cast<size_t>(i)];
            best = i;
        }
    }
    return best;
}

} // namespace daz::dsp
