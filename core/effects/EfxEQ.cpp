/*
 * Splits each channel into three bands with fixed crossover filters, scales them and sums them
 * into m_bandA, which then replaces the dry signal through a dry/wet mix. UpdateParameters sets
 * just targets; the next processed block ramps the band gains to them and then stores them as
 * current. With flat settings the wet target is zero, and once the wet gain is silent Process
 * leaves the audio untouched.
 */
#include "core/effects/EfxEQ.h"

#include <algorithm>

namespace zo::kesk {

namespace {

// designBiquad at Q 1/sqrt(3), 44100 Hz, kept as exact values.
const BiquadCoeffs kCrossovers[4] = {
    { { 7388, 14776, 7388, 32327505, -15579842 } },
    { { 16171141, -32342281, 16171141, 32327505, -15579842 } },
    { { 903582, 1807164, 903582, 19254371, -6091482 } },
    { { 10530767, -21061534, 10530767, 19254371, -6091482 } },
};

// A constant gain when it did not change, else a ramp; current follows.
void applyBandGain(int32_t* buf, int n, int32_t& current, int32_t target)
{
    if (current == target)
        applyGainFixed(buf, n, target);
    else
        applyGainRampFixed(buf, n, current, target);
}

void mixBand(const int32_t* src, int n, int32_t current, int32_t target, int32_t* dst)
{
    if (current == target)
        mixSamplesFixedGain(src, n, target, dst);
    else
        mixSamplesGainRampDb(src, n, current, target, dst);
}

} // namespace

EfxEQ::EfxEQ()
{
    // Starts fully dry, in agreement with the unity band gains a new object holds.
    m_dry.SetTarget(1.0f);
    m_wet.SetTarget(0.0f);
}

// An index out of range gets the nearest filter. The last two coefficients are the feedback terms
// already negated, the opposite sign to those of EfxFilter.
const BiquadCoeffs& EfxEQ::Crossover(int index)
{
    return kCrossovers[std::clamp(index, 0, 3)];
}

int32_t EfxEQ::BandGain(float p)
{
    float v = std::clamp((p - 0.5f) * 2.0f, -1.0f, 1.0f);
    // Squaring with the sign kept makes the knob finer around its centre: p 0.75 gives v 0.25, so
    // 3 dB and index 4288; p 0.25 gives -5 dB and index 3776.
    v = v * std::abs(v);
    const float db = v < 0.0f ? v * 20.0f : v * 12.0f;
    const int32_t index = (static_cast<int32_t>(db * 33554432.0f) >> 19) + 4096;
    return dbToGainTable()[std::clamp(index, 0, kDbToGainTableSize - 1)];
}

// Audio thread: no allocation, no lock.
void EfxEQ::UpdateParameters(float p1, float p2, float p3)
{
    if (!ParametersAreFinite(p1, p2, p3))
        return;
    // Second-order low and high passes are in opposite phase, so the outer bands are inverted
    // against the mid band to avoid a notch where they meet.
    m_lowTarget = -BandGain(p1);
    m_highTarget = -BandGain(p2);
    m_midTarget = BandGain(p3);
    const bool flat = m_lowTarget == -kUnityGain && m_highTarget == -kUnityGain && m_midTarget == kUnityGain;
    m_dry.SetTarget(flat ? 1.0f : 0.0f);
    m_wet.SetTarget(flat ? 0.0f : 1.0f);
}

// Audio thread: no fade on a switch.
void EfxEQ::SetEnabled(bool on)
{
    if (on && !m_enabled) {
        for (auto& filter : m_states)
            filter[0] = filter[1] = {};
    }
    m_enabled = on;
}

void EfxEQ::SplitBands(const int32_t* left, const int32_t* right, int n)
{
    // Each crossover filters both channels in lock-step, as each alone would.
    const auto both = [this, n](int32_t(&band)[2][kEffectMaxFrames], int filter) {
        biquadMonoPair(band[0], band[1], n, kCrossovers[filter], m_states[filter][0], m_states[filter][1]);
    };
    const auto fill = [left, right, n](int32_t(&band)[2][kEffectMaxFrames]) {
        copySamples(left, n, band[0]);
        copySamples(right, n, band[1]);
    };
    // The filters work in place, so each band needs its own fresh copy of the input. The mid band
    // goes through two of them in series.
    fill(m_bandA);
    both(m_bandA, kMidBandHighPass);
    both(m_bandA, kMidBandLowPass);
    fill(m_bandLow);
    both(m_bandLow, kLowBandLowPass);
    fill(m_bandHigh);
    both(m_bandHigh, kHighBandHighPass);
}

// Audio thread: no allocation, no lock.
void EfxEQ::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (!m_enabled || m_wet.IsSilent() || frames < 1 || frames > kEffectMaxFrames)
        return;
    const int n = static_cast<int>(frames);
    SplitBands(left, right, n);
    for (int ch = 0; ch < 2; ++ch) {
        // A local copy, because applyBandGain moves the value it is given, and the second channel
        // must ramp from the same start as the first.
        int32_t mid = m_midCurrent;
        applyBandGain(m_bandA[ch], n, mid, m_midTarget);
        mixBand(m_bandLow[ch], n, m_lowCurrent, m_lowTarget, m_bandA[ch]);
        mixBand(m_bandHigh[ch], n, m_highCurrent, m_highTarget, m_bandA[ch]);
    }
    // Stored after both channels are done, so that left and right get the same ramps.
    m_midCurrent = m_midTarget;
    m_lowCurrent = m_lowTarget;
    m_highCurrent = m_highTarget;
    mixDryWet(m_dry, m_wet, left, right, m_bandA[0], m_bandA[1], n);
}

} // namespace zo::kesk
