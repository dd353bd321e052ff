/*
 * Collects tap times in one series and derives the tempo from its two ends.
 */
#include "core/analysis/TapTempo.h"

namespace zo::kesk {

void TapTempo::addTap(float seconds)
{
    if (!m_taps.empty()) {
        const float gap = seconds - m_taps.back();
        if (gap < 0.0f || gap > kLongestGap)
            m_taps.clear();
    }
    m_taps.push_back(seconds);
}

float TapTempo::getBPM() const
{
    if (m_taps.size() < 2)
        return 0.0f;
    const float span = m_taps.back() - m_taps.front();
    if (!(span > 0.0f))
        return 0.0f;
    // Four taps at 0, 0.5, 1 and 1.5 s span 1.5 s over three gaps, giving 120 BPM.
    return 60.0f / (span / static_cast<float>(m_taps.size() - 1));
}

} // namespace zo::kesk
