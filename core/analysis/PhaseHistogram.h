#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/analysis/Transient.h"

namespace daz::dsp {

// Circular histogram of transient phases within one beat period, used to
// judge how sharply a tempo lines the transients up.
class PhaseHistogram {
public:
    explicit PhaseHistogram(int32_t bins);

    // Adds every transient's strength around its phase (a triangle over 11
    // bins) for the given period and offset in seconds; returns variance().
    float fill(const std::vector<Transient>& transients, float period, float offset);
    // Adds values bin by bin (as many as the histogram holds).
    void add(const std::vector<float>& values);
    // Mean squared deviation of the bins from their mean.
    float variance() const;
    // The first bin holding the largest value, -1 when no bin is above 0.
    int32_t peak() const;

    int32_t bins() const { return static_cast<int32_t>(m_values.size()); }
    float value(int32_t bin) const { return m_values[static_cast<size_t>(bin)]; }
    float total() const { return m_total; }

private:
    std::vector<float> m_values;
    float m_total = 0.0f;
};

} // namespace daz::dsp
