/*
 * Crushes each frame in two stages, amplitude quantisation with dither and then sample and hold.
 * Recalculate turns the smoothed amount into hold step, level count and compensation, and Process
 * reruns it while the amount is still moving. The p2 mix is applied as the wet buffers are filled;
 * the separate dry and wet gains then fade the whole effect in or out. Hold phase and held samples
 * carry over from buffer to buffer.
 */
#include "core/effects/EfxBitCrusher.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zo::kesk {

namespace {

constexpr float kSilenceScale = 63094.21f; // -96 dB
constexpr double kPhaseWrap = 1048576.0; // held samples; keeps float indices exact

// Nearest integer with halves away from zero, in float as the crusher has it.
int32_t nearest(float v)
{
    return roundHalfAway(static_cast<double>(v));
}

struct CrusherTables {
    std::array<float, 128> rate;
    std::array<float, 128> compensation;

    CrusherTables()
    {
        // Geometric fall from 44100 Hz at entry 0 to 99.516 Hz at entry 127.
        for (int i = 0; i < 128; ++i)
            rate[i] = static_cast<float>(44100.0 * std::pow(99.516 / 44100.0, i / 127.0));
        // Listed rows; the entries between them are linear.
        constexpr int kRows = 13;
        constexpr int index[kRows] = { 0, 16, 32, 48, 64, 72, 80, 88, 96, 104, 112, 120, 127 };
        constexpr float value[kRows] = { 0.999929f, 0.999542f, 0.998701f, 0.996533f, 0.990514f, 0.980063f, 0.941635f,
            0.871559f, 0.763969f, 0.62632f, 0.473283f, 0.317204f, 0.222489f };
        for (int r = 0; r + 1 < kRows; ++r) {
            // Entry 68 lies halfway between rows 64 and 72, so t = 0.5 gives about 0.98529.
            for (int i = index[r]; i <= index[r + 1]; ++i) {
                const float t = static_cast<float>(i - index[r]) / static_cast<float>(index[r + 1] - index[r]);
                compensation[i] = value[r] + t * (value[r + 1] - value[r]);
            }
        }
    }
};

const CrusherTables& crusherTables()
{
    static const CrusherTables instance;
    return instance;
}

// Builds the tables during static initialisation instead of at the first lookup.
[[maybe_unused]] const CrusherTables& g_crusherTablesAtStart = crusherTables();

float lookup(const std::array<float, 128>& table, float v)
{
    const float scaled = 127.0f * v;
    // Rounding after subtracting a half gives the entry below: 10.3 becomes 9.8, so i = 10 and f =
    // 0.3.
    int32_t i = nearest(scaled - 0.5f);
    if (i < 0)
        i = 127;
    const float f = scaled - static_cast<float>(i);
    const int32_t a = std::min(i, 127);
    const int32_t b = std::min(i + 1, 127);
    return table[a] + f * (table[b] - table[a]);
}

float smoothingCoefficient(float milliseconds)
{
    // Leaves 1% of a jump after the given time less one sample: 2.5 ms is 110.25 samples and gives
    // about 0.041. The lower bound keeps the exponent at 1 or less for very short times.
    return 1.0f - std::pow(0.01f, 1.0f / std::max(milliseconds * 44100.0f / 1000.0f - 1.0f, 1.0f));
}

} // namespace

EfxBitCrusher::EfxBitCrusher()
{
    m_dry.SetTarget(1.0f);
    m_wet.SetTarget(0.0f);
    m_amount.current = m_amount.target = 0.5f;
    Recalculate();
    m_attack = smoothingCoefficient(2.5f);
    m_release = smoothingCoefficient(26.6f);
}

float EfxBitCrusher::RateTable(float v)
{
    return lookup(crusherTables().rate, v);
}

float EfxBitCrusher::CompensationTable(float v)
{
    return lookup(crusherTables().compensation, v);
}

void EfxBitCrusher::Recalculate()
{
    const float a = m_amount.current;
    // The amount moves the two stages in opposite directions: a = 0 gives b = 1 and the lowest
    // rate, while above about a = 0.744 holding is switched off.
    const float b = 1.0f - 1.805f * a * a;
    m_rateOn = nearest(b * 1024.0f) >= 1;
    m_phaseStep = static_cast<double>(RateTable(b)) / 44100.0;
    const float x = 0.8f * a;
    m_bitsOn = nearest(x * 1024.0f) >= 1;
    m_compensation = CompensationTable(x);
    const float e = 11.0f - 11.0f * x;
    const int32_t k = nearest(e);
    const float f = e - static_cast<float>(k);
    // Approximates 2^e: the polynomial covers the fraction f in -0.5..0.5 and ldexp the whole
    // part. At a = 1, e = 2.2 and k = 2 give about 4.6 levels.
    m_levels = std::ldexp(1.0f + f * (0.708f + 0.248f * f), k);
    m_levelStep = 1.0f / m_levels;
    m_ditherScale = 0.25f / m_levels;
    float wLeft = 0.0f;
    float wRight = 0.0f;
    Decimate(m_lastYLeft, m_lastYRight, wLeft, wRight);
}

void EfxBitCrusher::Decimate(float yLeft, float yRight, float& wLeft, float& wRight)
{
    if (!m_rateOn) {
        wLeft = yLeft;
        wRight = yRight;
        return;
    }
    const float phase = static_cast<float>(m_phase);
    const int32_t kLeft = nearest(phase);
    // The right index runs half a hold ahead, so the channels refresh in turn: with a step of 0.25
    // the right takes a sample at phase 1.0, the left at 1.5.
    const int32_t kRight = nearest(phase + 0.5f);
    if (kLeft != m_lastLeftIndex) {
        m_lastLeftIndex = kLeft;
        m_heldLeft = yLeft;
    }
    if (kRight != m_lastRightIndex) {
        m_lastRightIndex = kRight;
        m_heldRight = yRight;
    }
    m_phase += m_phaseStep;
    if (m_phase >= kPhaseWrap) {
        m_phase -= kPhaseWrap;
        // The last indices move back with the phase; otherwise the wrap would look like a new
        // index and end a hold early.
        m_lastLeftIndex -= static_cast<int32_t>(kPhaseWrap);
        m_lastRightIndex -= static_cast<int32_t>(kPhaseWrap);
    }
    wLeft = m_heldLeft;
    wRight = m_heldRight;
}

// Audio thread: no allocation, no lock.
void EfxBitCrusher::SetParameters(float p1, float p2, float)
{
    m_amount.SetTarget(std::clamp(p1, 0.0f, 1.0f));
    m_mix.SetTarget(std::clamp(p2, 0.0f, 1.0f));
    Recalculate();
    // Restarts the noise sequence and lifts the envelope from zero by one attack step towards the
    // last peak.
    m_seed = 0;
    m_envelope = 0.0f;
    m_envelope += m_attack * (m_lastPeak - m_envelope + 1e-18f);
}

// Audio thread: no allocation, no lock.
void EfxBitCrusher::SetEnabled(bool on)
{
    if (on && !m_enabled) {
        m_dry.SetTarget(0.0f);
        m_wet.SetTarget(1.0f);
    } else if (!on && m_enabled) {
        m_dry.SetTarget(1.0f);
        m_wet.SetTarget(0.0f);
    }
    m_enabled = on;
}

// Audio thread: no allocation, no lock.
void EfxBitCrusher::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    // After switching off, processing goes on until the wet gain has faded out.
    if (!m_enabled && m_wet.IsSilent())
        return;
    if (frames < 1 || frames > kEffectMaxFrames)
        return;
    for (int64_t i = 0; i < frames; ++i) {
        const float xLeft = fixedToFloat24(left[i]);
        const float xRight = fixedToFloat24(right[i]);
        if (m_mix.changing)
            m_mixInUse = m_mix.current;
        if (m_amount.changing)
            Recalculate();
        m_mix.Step();
        m_amount.Step();
        float yLeft = xLeft;
        float yRight = xRight;
        const float peak = std::max(std::fabs(xLeft), std::fabs(xRight));
        if (m_bitsOn) {
            m_seed = m_seed * 1103515245u + 12345u;
            const float noise = static_cast<float>(static_cast<int32_t>(m_seed)) * (1.0f / 2147483648.0f);
            const float rise = peak - m_envelope;
            // The tiny offset lets the envelope settle near 1e-18 in silence instead of sinking
            // into denormals.
            m_envelope += (rise > 0.0f ? m_attack : m_release) * (rise + 1e-18f);
            const float dither = noise * m_envelope * m_ditherScale;
            auto quantise
                = [this](float v) { return (static_cast<float>(nearest(v * m_levels + 0.5f)) - 0.5f) * m_levelStep; };
            // quantise has no zero level: v * m_levels = 0.3 becomes 0.8, rounds to 1 and gives
            // half a level. Inputs below about 7.9e-6 are therefore forced to 0, or silence would
            // come out as an offset.
            yLeft = nearest(xLeft * kSilenceScale) == 0 ? 0.0f : (quantise(xLeft) + dither) * m_compensation;
            yRight = nearest(xRight * kSilenceScale) == 0 ? 0.0f : (quantise(xRight) - dither) * m_compensation;
        }
        m_lastYLeft = yLeft;
        m_lastYRight = yRight;
        m_lastPeak = peak;
        float wLeft = 0.0f;
        float wRight = 0.0f;
        Decimate(yLeft, yRight, wLeft, wRight);
        m_wetLeft[i] = floatToFixed24(xLeft + (wLeft - xLeft) * m_mixInUse);
        m_wetRight[i] = floatToFixed24(xRight + (wRight - xRight) * m_mixInUse);
    }
    const int n = static_cast<int>(frames);
    mixDryWet(m_dry, m_wet, left, right, m_wetLeft, m_wetRight, n);
}

} // namespace zo::kesk
