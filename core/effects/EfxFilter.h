#pragma once

#include <cstdint>

#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A biquad building block with the audio-cookbook shapes. It designs its
// coefficients but processes nothing; the stereo filter carries one.
class EfxFilter : public EfxBase {
public:
    // Filter shapes of SetFilter.
    enum Type { kLowPass = 0, kHighPass, kBandPass, kNotch, kAllPass, kPeaking, kLowShelf, kHighShelf };

    void Reset() override;
    void Process(int64_t, int32_t*, int32_t*, int64_t) override { }
    void SetParameters(float, float, float) override { }

    // Designs the coefficients: frequency in Hz (limited to the sample rate /
    // 2.01), bandwidth 0..1 (Q = 2^(10 bandwidth - 5)), gain 0..1 spanning
    // -40..+40 dB for the peaking and shelf shapes.
    void SetFilter(int type, float frequency, float bandwidth, float gain);

    // 8.24: b0/a0, b1/a0, b2/a0, a1/a0, a2/a0 (a1 and a2 not negated).
    const int32_t* GetCoefficients() const { return m_coeffs; }

private:
    int32_t m_coeffs[5] = { 0, 0, 0, 0, 0 };
    int32_t m_state[4] = { 0, 0, 0, 0 };
    float m_sampleRate = 44100.0f;
};

} // namespace zo::kesk
