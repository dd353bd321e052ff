/*
 * Scales left and right by separate Q15 gains: SetParameters sets the targets, and Process glides
 * to them from the gains on which the last processed buffer ended.
 */
#include "core/effects/EfxPan.h"

#include <algorithm>

#include "core/dsp/DspPrimitives.h"
#include "core/effects/EffectMath.h"

namespace zo::kesk {

// Audio thread: no allocation, no lock.
void EfxPan::SetParameters(float p1, float p2, float)
{
    // Depth scales both channels: p1 = 0.25 with p2 = 1 gives 32767 left and 16383 right, and p2 =
    // 0 brings both to 0.
    const float depth = static_cast<float>(static_cast<int32_t>(std::clamp(p2, 0.0f, 1.0f) * 32767.0f));
    if (p1 >= 0.0f && p1 < 0.5f) {
        m_targetLeft = static_cast<int16_t>(depth);
        m_targetRight = static_cast<int16_t>(2.0f * p1 * depth);
    } else if (p1 >= 0.5f && p1 <= 1.0f) {
        m_targetLeft = static_cast<int16_t>((1.0f - p1) * 2.0f * depth);
        m_targetRight = static_cast<int16_t>(depth);
    }
}

// Audio thread: no allocation, no lock.
void EfxPan::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (!m_enabled || frames < 1 || frames > kEffectMaxFrames)
        return;
    applyGainQ15(left, static_cast<int>(frames), m_currentLeft, m_targetLeft);
    applyGainQ15(right, static_cast<int>(frames), m_currentRight, m_targetRight);
    m_currentLeft = m_targetLeft;
    m_currentRight = m_targetRight;
}

} // namespace zo::kesk
