/*
 * Multiplies both channels by a repeating gain curve. SetParameters derives its sections from the
 * bar length known at that moment; Process finds its place in the curve from the bar position at
 * the start of each buffer, then steps through GainAt.
 */
#include "core/effects/EfxPump.h"

#include <algorithm>

namespace zo::kesk {

// Audio thread: no allocation, no lock.
void EfxPump::SetParameters(float p1, float p2, float)
{
    const double x = p1;
    const int64_t divisor = x < 0.2 ? 4 : x < 0.4 ? 8 : x < 0.6 ? 16 : x < 0.8 ? 32 : 64;
    m_period = m_samplesPerBarWhole / divisor;
    m_rampLength = std::max<int64_t>(m_period, 8448);
    // A period of 22050 gives a hold and a rise of 10897 each before the 256-sample fall. A period
    // under 8448 wraps before the curve ends.
    m_holdLength = (m_rampLength - 256) / 2;
    m_riseLength = m_rampLength - 256 >= 2 ? m_holdLength : 1;
    m_floor = static_cast<int32_t>((1.0f - std::clamp(p2, 0.0f, 1.0f)) * 32767.0f);
}

// Needs k in 0 .. m_rampLength - 1, since the fall would continue below the floor; Process keeps k
// under m_period, which is no longer.
int32_t EfxPump::GainAt(int64_t k) const
{
    const int64_t span = 32767 - m_floor;
    if (k < m_holdLength)
        return m_floor;
    if (k < m_holdLength + m_riseLength)
        return static_cast<int32_t>(m_floor + span * (k - m_holdLength) / m_riseLength);
    if (k < m_rampLength - 256)
        return 32767;
    return static_cast<int32_t>(m_floor + span * (m_rampLength - k) / 256);
}

// Audio thread: no allocation, no lock.
void EfxPump::Process(int64_t position, int32_t* left, int32_t* right, int64_t frames)
{
    if (frames > 4096 || !m_enabled || m_period <= 0 || m_samplesPerBarWhole <= 0)
        return;
    int64_t k = (position - BarStartOf(position)) % m_period;
    if (k < 0)
        k += m_period;
    for (int64_t i = 0; i < frames; ++i) {
        const int64_t g = GainAt(k);
        left[i] = static_cast<int32_t>(static_cast<int64_t>(left[i]) * g >> 15);
        right[i] = static_cast<int32_t>(static_cast<int64_t>(right[i]) * g >> 15);
        if (++k >= m_period)
            k = 0;
    }
}

} // namespace zo::kesk
