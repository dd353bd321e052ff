/*
 * Turns chroma frames into running sums once, so that the mean of a run of frames costs one
 * subtraction per pitch class, however long the run. A query averages the frames on either side of
 * a moment, removes each mean's level and compares the two shapes by correlation. Queries only
 * read the sums.
 */
#include "core/analysis/HarmonicChange.h"

#include <algorithm>
#include <cmath>

namespace daz::dsp {

HarmonicChange::HarmonicChange(const std::vector<Chroma>& frames, double hop, double length)
    : m_hop(hop)
    , m_length(length)
{
    // Leaves the sums empty, so at returns 0 before it divides by the hop.
    if (!(hop > 0.0) || !(length > 0.0))
        return;
    m_sums.reserve(frames.size() + 1);
    m_sums.push_back({});
    for (const Chroma& frame : frames) {
        Chroma next = m_sums.back();
        // A NaN let in here would stay in every later sum.
        for (size_t b = 0; b < 12; ++b)
            next[b] += std::isfinite(frame[b]) ? frame[b] : 0.0f;
        m_sums.push_back(next);
    }
}

HarmonicChange::Chroma HarmonicChange::meanOf(long first, long last) const
{
    Chroma mean {};
    const auto count = static_cast<float>(last - first + 1);
    for (size_t b = 0; b < 12; ++b)
        mean[b] = (m_sums[static_cast<size_t>(last + 1)][b] - m_sums[static_cast<size_t>(first)][b]) / count;
    return mean;
}

float HarmonicChange::at(double seconds, double span) const
{
    if (empty() || !std::isfinite(seconds) || !(span > 0.0))
        return 0.0f;
    const auto frames = static_cast<long>(m_sums.size()) - 1;
    // At least one frame a side, however short the span.
    const double reach = std::max(span, m_length);
    // Frames straddling the moment belong to neither side: with hop 0.5, length 1, seconds 4 and
    // span 2, frames 4..6 lie before, 8..10 after, and 7 is left out.
    const auto afterFirst = static_cast<long>(std::ceil(seconds / m_hop));
    const auto afterLast = std::min(static_cast<long>(std::floor((seconds + reach - m_length) / m_hop)), frames - 1);
    const auto beforeLast = static_cast<long>(std::floor((seconds - m_length) / m_hop));
    const auto beforeFirst = std::max(static_cast<long>(std::ceil((seconds - reach) / m_hop)), 0L);
    if (afterFirst < 0 || afterFirst > afterLast || beforeLast >= frames || beforeFirst > beforeLast)
        return 0.0f;
    Chroma a = meanOf(beforeFirst, beforeLast);
    Chroma b = meanOf(afterFirst, afterLast);
    const auto centre = [](Chroma& c) {
        float mean = 0.0f;
        for (float v : c)
            mean += v / 12.0f;
        float norm = 0.0f;
        for (float& v : c) {
            v -= mean;
            norm += v * v;
        }
        return std::sqrt(norm);
    };
    const float na = centre(a);
    const float nb = centre(b);
    // A flat or silent side has no shape to correlate, and its norm would divide by zero.
    if (!(na > 1e-9f) || !(nb > 1e-9f))
        return 0.0f;
    float dot = 0.0f;
    for (size_t k = 0; k < 12; ++k)
        dot += a[k] * b[k];
    return std::clamp(0.5f * (1.0f - dot / (na * nb)), 0.0f, 1.0f);
}

} // namespace daz::dsp
