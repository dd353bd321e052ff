/*
 * Turns the two knobs into one set of biquad coefficients and runs both channels through it, each
 * with its own state. SetParameters only redesigns the coefficients; the filtering happens in
 * Process, inside the switch fade.
 */
#include "core/effects/EfxStereoFilter.h"

#include <algorithm>

#include "core/dsp/ModulationMath.h"

namespace zo::kesk {

EfxStereoFilter::EfxStereoFilter(int32_t mode)
    : m_mode(mode)
{
}

float EfxStereoFilter::ResonanceQ(float p2)
{
    return interpolateLog(normalizeToRange(p2, 0.0f, 1.0f), 0.25f, 6.0f);
}

// Audio thread: no allocation, no lock.
void EfxStereoFilter::SetParameters(float p1, float p2, float)
{
    const float q = ResonanceQ(p2);
    const float t = std::clamp(p1, 0.0f, 1.0f);
    // Below 0.01 the high pass drops to a fixed 10 Hz, under the range of hearing, instead of
    // starting its sweep at 100 Hz.
    if (m_mode == kLowPass)
        designBiquad(0, interpolateLog(t, 20000.0f, 60.0f), q, 44100.0f, m_coeffs);
    else if (p1 < 0.01f)
        designBiquad(1, 10.0f, q, 44100.0f, m_coeffs);
    else
        designBiquad(1, interpolateLog(t, 100.0f, 20000.0f), q, 44100.0f, m_coeffs);
}

// Audio thread: the next Process makes the crossfade.
void EfxStereoFilter::SetEnabled(bool on)
{
    // Old state would ring into the new start; a repeated switch-on keeps the running state.
    if (on && !m_enabled) {
        m_stateLeft = {};
        m_stateRight = {};
    }
    m_fade.SetOn(on);
    m_enabled = on;
}

// Audio thread: no allocation, no lock.
void EfxStereoFilter::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    m_fade.Process(left, right, frames,
        [this](int32_t* l, int32_t* r, int n) { biquadStereo(l, r, n, m_coeffs, m_stateLeft, m_stateRight); });
}

} // namespace zo::kesk
