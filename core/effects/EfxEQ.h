#pragma once

#include "core/dsp/DspPrimitives.h"
#include "core/dsp/GainSmoother.h"
#include "core/effects/EffectMath.h"
#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A three-band equaliser (type 18) with crossovers at 300 Hz and 4000 Hz and
// band gains from -20 dB (0) through 0 dB (0.5) to +12 dB (1): p1 low, p2
// high, p3 mid. It bypasses itself when all three bands are at 0 dB.
class EfxEQ : public EfxBase {
public:
    EfxEQ();

    void SetEnabled(bool on) override;
    void UpdateParameters(float p1, float p2, float p3) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float, float, float) override { }

    // The crossover filters, in order: low pass 300 Hz, high pass 300 Hz,
    // low pass 4000 Hz, high pass 4000 Hz.
    static const BiquadCoeffs& Crossover(int index);
    // 8.24 gain of a band knob: -20 dB at 0, 0 dB at 0.5, +12 dB at 1.
    static int32_t BandGain(float p);

    bool IsBypassed() const { return m_wet.target == 0; }
    int32_t GetLowTarget() const { return m_lowTarget; }
    int32_t GetMidTarget() const { return m_midTarget; }
    int32_t GetHighTarget() const { return m_highTarget; }

private:
    // The crossovers by the band each shapes: low below 300 Hz, mid from
    // 300 to 4000 Hz, high above 4000 Hz (the order of Crossover).
    enum Filter { kLowBandLowPass = 0, kMidBandHighPass, kMidBandLowPass, kHighBandHighPass };

    // Splits both channels into their mid, low and high bands.
    void SplitBands(const int32_t* left, const int32_t* right, int n);

    BiquadState m_states[4][2];
    int32_t m_bandA[2][kEffectMaxFrames];
    int32_t m_bandLow[2][kEffectMaxFrames];
    int32_t m_bandHigh[2][kEffectMaxFrames];
    int32_t m_lowCurrent = -kUnityGain, m_midCurrent = kUnityGain, m_highCurrent = -kUnityGain;
    int32_t m_lowTarget = -kUnityGain, m_midTarget = kUnityGain, m_highTarget = -kUnityGain;
    GainSmoother m_dry;
    GainSmoother m_wet;
};

} // namespace zo::kesk
