/*
 * Renders the reverb in float, frame by frame, and keeps it sounding after switch-off until a
 * frame counter runs out. The setters move smoother targets and the countdown; Process glides
 * towards those targets while it filters the input and runs the tank. Switching off closes the
 * input gain alone, so the tank decays by itself. Once the counter is used up the output heads for
 * dry, and the next call while off wipes the memory and passes the buffer through.
 */
#include "core/effects/EfxZurOdez.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

namespace {

constexpr float kLowestHz = 1.79443359375f;
constexpr float kHighestHz = 20752.94140625f;
constexpr float kInputLevel = 0.5099949f;

// Loudness factor of notes 38 .. 117.
constexpr int kFirstLoudnessNote = 38;
constexpr float kLoudness[] = { 0.507094f, 0.5143f, 0.521888f, 0.529863f, 0.538225f, 0.546977f, 0.556122f, 0.565661f,
    0.575597f, 0.585931f, 0.596665f, 0.607802f, 0.619342f, 0.631288f, 0.643642f, 0.656404f, 0.669577f, 0.683162f,
    0.697161f, 0.711575f, 0.726406f, 0.741656f, 0.757324f, 0.773414f, 0.789926f, 0.806862f, 0.824223f, 0.842009f,
    0.860224f, 0.878867f, 0.89794f, 0.917445f, 0.937381f, 0.957751f, 0.978556f, 0.999797f, 0.999743f, 0.999689f,
    0.999634f, 0.999578f, 0.99952f, 0.999462f, 0.999402f, 0.999341f, 0.999279f, 0.999215f, 0.99915f, 0.999084f,
    0.999918f, 0.999933f, 0.999942f, 0.999948f, 0.999953f, 0.999956f, 0.99996f, 0.999963f, 0.999965f, 0.999968f,
    0.99997f, 0.999972f, 0.999974f, 0.999974f, 0.999975f, 0.999976f, 0.999977f, 0.999978f, 0.999979f, 0.99998f,
    0.986776f, 0.974412f, 0.962873f, 0.952142f, 0.942203f, 0.933039f, 0.924633f, 0.91f, 0.9f, 0.89f, 0.88f, 0.87f };
constexpr int kLoudnessCount = sizeof kLoudness / sizeof kLoudness[0];

float loudness(float note)
{
    const float position = std::clamp(note - kFirstLoudnessNote, 0.0f, static_cast<float>(kLoudnessCount - 1));
    // Capping e at the last entry but one keeps e + 1 inside the table: note 117 gives position
    // 79, e = 78 and a fraction of 1, which is the last entry.
    const int e = std::min(static_cast<int>(position), kLoudnessCount - 2);
    return kLoudness[e] + (kLoudness[e + 1] - kLoudness[e]) * (position - static_cast<float>(e));
}

// Stage read offsets and whether they read from the new index.
constexpr int kStageDelay[EfxZurOdez::kStages] = { 761, 225, 2200, 761, 367, 818 };
constexpr bool kStageFromNew[EfxZurOdez::kStages] = { false, false, false, false, true, true };
constexpr int kDelayLength = 2662;
constexpr float kFeedback = 0.858944f;

void useReverbSmoothing(OnePoleSmoother& smoother)
{
    smoother.keep = 0.99f;
    smoother.take = 0.00999999f;
}

} // namespace

EfxZurOdez::EfxZurOdez()
{
    useReverbSmoothing(m_outputGain);
    useReverbSmoothing(m_inputGain);
    useReverbSmoothing(m_frequency);
    m_frequency.current = m_frequency.target = std::exp2(m_note / 12.0f + 3.0313597f) * kRadiansPerHertz;
    UpdateBandPass();
    Reset();
}

void EfxZurOdez::Clear()
{
    m_ringIndex = 0;
    m_cleared = true;
    std::fill(std::begin(m_stage1), std::end(m_stage1), 0.0f);
    std::fill(std::begin(m_stage2), std::end(m_stage2), 0.0f);
    std::fill(std::begin(m_held), std::end(m_held), 0.0f);
    m_delayOutput = 0.0f;
    std::memset(m_rings, 0, sizeof m_rings);
}

// Audio thread: clears the tank and switches off.
void EfxZurOdez::Reset()
{
    Clear();
    SetEnabled(false);
}

// Audio thread: no allocation, no lock.
void EfxZurOdez::SetParameters(float p1, float p2, float)
{
    m_p1 = std::clamp(p1, 0.0f, 1.0f);
    const float depth = std::clamp(p2, 0.0f, 1.0f);
    m_note = m_p1 * 77.0f + 39.0f;
    m_level = 1.333f * loudness(m_note);
    // The gain reaches m_level at a depth of 0.5 and stays there, while the tail goes on growing:
    // 198450 frames at depth 0, about 401442 at depth 1.
    m_outputGain.SetTarget(std::min(2.0f * depth, 1.0f) * m_level);
    m_tailCountdown = static_cast<int32_t>((depth * 4.603f + 4.5f) * 44100.0f);
    m_frequency.SetTarget(std::clamp(std::exp2(m_note / 12.0f + 3.0313597f), kLowestHz, kHighestHz) * kRadiansPerHertz);
}

// Audio thread: no allocation, no lock.
void EfxZurOdez::SetEnabled(bool on)
{
    if (!on && m_enabled) {
        m_inputGain.SetTarget(0.0f);
    } else if (on && !m_enabled) {
        m_inputGain.SetTarget(kInputLevel);
        m_wet.SetTarget(1.0f);
        // Dry goes to zero because the wet buffers already carry the input; with both up it would
        // be heard twice.
        m_dry.SetTarget(0.0f);
    }
    m_enabled = on;
}

// Derives a band-pass biquad from the current frequency in radians per sample, with polynomials
// for sine and cosine. The two feedback coefficients are stored with their sign already turned, so
// Process adds every term; the middle input coefficient is zero and has no field. At 77.8 Hz, w is
// about 0.0111 and alpha about 0.0015.
void EfxZurOdez::UpdateBandPass()
{
    const float w = m_frequency.current;
    const float w2 = w * w;
    const float sine = w
        * (1.0f + w2 * (-0.166667f + w2 * (0.00833333f + w2 * (-1.98409e-4f + w2 * (2.7525e-6f + w2 * -2.39e-8f)))));
    const float cosine
        = 1.0f + w2 * (-0.499923f + w2 * (0.0416666f + w2 * (-0.00138884f + w2 * (2.47609e-5f + w2 * -2.605e-7f))));
    const float alpha = 0.132f * sine;
    const float norm = 1.0f / (1.0f + alpha);
    m_b0 = alpha * norm;
    m_b2 = -m_b0;
    m_a1 = 2.0f * cosine * norm;
    m_a2 = -(1.0f - alpha) * norm;
}

// Audio thread: no allocation, no lock.
void EfxZurOdez::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    // Never switched on: its gains are still unset, so nothing sounds yet.
    if (!m_enabled && (m_tailCountdown <= 0 || m_dry.first)) {
        if (!m_cleared)
            Clear();
        return;
    }
    if (frames < 1 || frames > kEffectMaxFrames)
        return;
    m_cleared = false;
    constexpr int32_t kMask = kRingLength - 1;
    for (int64_t i = 0; i < frames; ++i) {
        const float xLeft = fixedToFloat24(left[i]);
        const float xRight = fixedToFloat24(right[i]);
        if (m_frequency.changing) {
            m_frequency.Step();
            UpdateBandPass();
        }
        const float x = (xLeft + xRight) * m_inputGain.Step();
        const int32_t old = m_ringIndex;
        // The mask wraps the index because the ring length is a power of two, and it works below
        // zero too: 100 - 761 is -661, which becomes 15723.
        const int32_t now = (old + 1) & kMask;
        m_ringIndex = now;
        const float y1 = m_b0 * x + m_b2 * m_stage1[1] + m_a1 * m_stage1[2] + m_a2 * m_stage1[3] + 1e-24f;
        m_stage1[1] = m_stage1[0];
        m_stage1[0] = x;
        m_stage1[3] = m_stage1[2];
        m_stage1[2] = y1;
        const float y2 = m_b0 * y1 + m_b2 * m_stage2[1] + m_a1 * m_stage2[2] + m_a2 * m_stage2[3] + 1e-24f;
        m_stage2[1] = m_stage2[0];
        m_stage2[0] = y1;
        m_stage2[3] = m_stage2[2];
        m_stage2[2] = y2;
        float u = y2;
        float f5 = 0.0f;
        for (int s = 0; s < kStages; ++s) {
            // The feedback joins after the first two stages, so those smear only the input, while
            // stages 2 to 5 and the long delay form the loop. A gain below 1 makes it die away.
            if (s == 2)
                u += kFeedback * m_delayOutput;
            float* ring = m_rings[s];
            // An all-pass with coefficient 0.5: the ring stores the input less half the output,
            // and the delayed value comes back one sample later through m_held. That lengthens
            // each delay: offset 367 from the new index acts as 368 samples, offset 761 from the
            // old index as 763.
            const float f = 0.5f * u + m_held[s] + 1e-24f;
            ring[now] = u - 0.5f * f;
            const int32_t base = kStageFromNew[s] ? now : old;
            m_held[s] = ring[(base - kStageDelay[s]) & kMask];
            u = f;
            if (s == 4)
                f5 = f;
        }
        m_rings[kStages][now] = u;
        m_delayOutput = m_rings[kStages][(now - kDelayLength) & kMask];
        const float m = m_outputGain.Step();
        m_wetLeft[i] = floatToFixed24(xLeft + f5 * m);
        m_wetRight[i] = floatToFixed24(xRight + 1.2f * m * m_delayOutput);
        if (!m_enabled)
            --m_tailCountdown;
    }
    // The targets change before the mix, so the buffer in which the counter runs out already heads
    // for dry.
    if (m_tailCountdown < 1) {
        m_wet.SetTarget(0.0f);
        m_dry.SetTarget(1.0f);
    }
    const int n = static_cast<int>(frames);
    mixDryWet(m_dry, m_wet, left, right, m_wetLeft, m_wetRight, n);
}

} // namespace zo::kesk
