/*
 * Filters stereo audio in place through a low pass and then a high pass, inside a callback handed
 * to m_fade. Process does not test m_enabled itself, since the fade is told of each switch.
 */
#include "core/effects/EfxDualFilter.h"

#include "core/dsp/ModulationMath.h"
#include "core/effects/EfxStereoFilter.h"

namespace zo::kesk {

// Audio thread: no allocation, no lock.
void EfxDualFilter::SetParameters(float p1, float p2, float)
{
    const float q = EfxStereoFilter::ResonanceQ(p2);
    // Exactly 0.5 takes the second branch, with the high pass at 100 Hz and the resonance of p2.
    if (p1 < 0.5f) {
        designBiquad(0, interpolateLog(normalizeToRange(p1, 0.5f, 0.0f), 20000.0f, 60.0f), q, 44100.0f, m_lowPass);
        designBiquad(1, 100.0f, 1.0f, 44100.0f, m_highPass);
    } else {
        designBiquad(1, interpolateLog(normalizeToRange(p1, 0.5f, 1.0f), 100.0f, 20000.0f), q, 44100.0f, m_highPass);
        designBiquad(0, 20000.0f, 1.0f, 44100.0f, m_lowPass);
    }
}

// Audio thread: the next Process makes the crossfade.
void EfxDualFilter::SetEnabled(bool on)
{
    // A repeated switch-on keeps the filter memory, so running audio is not disturbed.
    if (on && !m_enabled)
        m_lowLeft = m_lowRight = m_highLeft = m_highRight = {};
    m_fade.SetOn(on);
    m_enabled = on;
}

// Audio thread: no allocation, no lock.
void EfxDualFilter::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    m_fade.Process(left, right, frames, [this](int32_t* l, int32_t* r, int n) {
        biquadStereo(l, r, n, m_lowPass, m_lowLeft, m_lowRight);
        biquadStereo(l, r, n, m_highPass, m_highLeft, m_highRight);
    });
}

} // namespace zo::kesk
