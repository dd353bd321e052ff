/*
 * Sweeps one knob from a four-stage low-pass ladder through a dry centre to a high-pass ladder,
 * with smoothed knob, resonance and switch mix. SetParameters and SetEnabled only set targets;
 * Process steps the smoothers per sample, rebuilds the coefficients and filters both channels with
 * them. Only the ladder on the knob's current side runs.
 */
#include "core/effects/EfxZFilter.h"

#include <algorithm>
#include <cmath>

namespace zo::kesk {

namespace {

constexpr float kMidiToHz = 3.0313597f; // log2 of the frequency of note 0, in octaves

} // namespace

EfxZFilter::EfxZFilter()
    : m_piOverRate(static_cast<float>(M_PI / 44100.0))
{
    m_knob.current = m_knob.target = 0.5f;
    m_resonance.current = m_resonance.target = 0.5f;
}

// Audio thread: no allocation, no lock.
void EfxZFilter::SetParameters(float p1, float p2, float)
{
    const double p = p1;
    float knob = 0.5f;
    // Between 0.45 and 0.55 the knob rests at 0.5; outside, each side is stretched to a full half,
    // so 0.225 gives 0.25 and 0.775 gives 0.75.
    if (p < 0.45)
        knob = std::max(p1, 0.0f) / 0.45f * 0.5f;
    else if (p > 0.55)
        knob = std::min((p1 - 0.55f) / 0.45f * 0.5f + 0.5f, 1.0f);
    m_knob.SetTarget(knob);
    float r = std::clamp(p2, 0.0f, 1.0f) * 0.4f;
    // At p2 = 1 this gives 0.448, a k of 1.792 in Process, below the 4 at which a four-pole ladder
    // starts to oscillate.
    r = r * (2.0f - r) * 0.7f;
    m_resonance.SetTarget(r);
}

// Audio thread: no allocation, no lock.
void EfxZFilter::SetEnabled(bool on)
{
    if (on && !m_enabled)
        m_mix.SetTarget(1.0f);
    else if (!on && m_enabled)
        m_mix.SetTarget(0.0f);
    m_enabled = on;
}

// Audio thread: no allocation, no lock.
void EfxZFilter::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (!m_mix.changing && !m_enabled)
        return;
    int32_t* channels[2] = { left, right };
    for (int64_t i = 0; i < frames; ++i) {
        const float h = m_knob.Step();
        const float l = 2.0f * h - 1.0f;
        const bool highPass = h > 0.5f;
        float fc;
        float wet;
        float(*state)[4];
        if (highPass) {
            // The idle ladder still holds the state from its last use, so it is cleared on a
            // change of side; the wet level is near 0 around the centre, which hides the change.
            if (m_activeLadder != kHighPassLadder) {
                std::fill(&m_highState[0][0], &m_highState[0][0] + 8, 0.0f);
                m_activeLadder = kHighPassLadder;
            }
            fc = std::exp2((std::max(l, 0.0f) * 82.0f + 30.0f) / 12.0f + kMidiToHz);
            const float mix = m_mix.Step();
            wet = mix * std::clamp((h - 0.5f) / 0.04f, 0.0f, 1.0f);
            state = m_highState;
        } else {
            if (m_activeLadder != kLowPassLadder) {
                std::fill(&m_lowState[0][0], &m_lowState[0][0] + 8, 0.0f);
                m_activeLadder = kLowPassLadder;
            }
            fc = std::exp2(((std::min(l, 0.0f) + 1.0f) * 88.0f + 43.0f) / 12.0f + kMidiToHz);
            // In double, so that the neutral knob (0.5) gives exactly no wet.
            const double fade = std::clamp((static_cast<double>(h) - 0.46) / 0.04, 0.0, 1.0);
            wet = static_cast<float>(1.0 - fade) * m_mix.Step();
            state = m_lowState;
        }
        const float res = m_resonance.Step();
        const float x = fc * m_piOverRate;
        // The first three terms of the tan series, the usual prewarping of the cutoff.
        const float g = x + x * x * x * 0.3333333f + x * x * x * x * x * 0.1333333f;
        const float bigG = 1.0f / (g + 1.0f);
        const float b = bigG * (g - 1.0f);
        const float k = 4.0f * res;
        const float a = highPass ? 1.0f - g * bigG : g * bigG;
        const float c = highPass ? -1.0f - b : 1.0f - b;
        const float a4 = a * a * a * a;
        const float sign = highPass ? -1.0f : 1.0f;
        for (int ch = 0; ch < 2; ++ch) {
            float* s = state[ch];
            const float in = fixedToFloat24(channels[ch][i]);
            const float sum = c * (s[3] + a * s[2] + a * a * s[1] + a * a * a * s[0]);
            // Solves the feedback loop for this sample: u is the output of the four stages when
            // they are fed in - k * u, so no delay enters the loop.
            const float u = (in * a4 + sum) / (k * a4 + 1.0f);
            float stageIn = in - k * u;
            float y[4];
            for (int n = 0; n < 4; ++n) {
                y[n] = a * stageIn - b * s[n];
                stageIn = y[n] + sign * s[n];
            }
            for (int n = 0; n < 4; ++n)
                s[n] = y[n];
            // The feedback lowers the passband to 1 / (k + 1), which the factor makes up for.
            const float out = wet * (k + 1.0f) * u + (1.0f - wet) * in;
            channels[ch][i] = floatToFixed24(out);
        }
    }
}

} // namespace zo::kesk
