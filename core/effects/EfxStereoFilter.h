#pragma once

#include "core/dsp/DspPrimitives.h"
#include "core/effects/EfxFilter.h"
#include "core/effects/FilterSwitchFade.h"

namespace zo::kesk {

// One resonant 12 dB/octave filter on both channels (types 1 and 2). p1
// sweeps the cutoff (low pass 20000 -> 60 Hz, high pass 100 -> 20000 Hz and
// 10 Hz below 0.01), p2 the resonance (Q 0.25 -> 6, logarithmic).
class EfxStereoFilter : public EfxBase {
public:
    enum Mode { kLowPass = 0, kHighPass = 1 };

    explicit EfxStereoFilter(int32_t mode);

    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

    int32_t GetMode() const { return m_mode; }
    const BiquadCoeffs& GetCoefficients() const { return m_coeffs; }

    // Q of the resonance knob (0.25 at 0, 6 at 1), shared with the dual filter.
    static float ResonanceQ(float p2);

private:
    int32_t m_mode;
    EfxFilter m_filterBlock;
    BiquadCoeffs m_coeffs;
    BiquadState m_stateLeft;
    BiquadState m_stateRight;
    FilterSwitchFade m_fade;
};

} // namespace zo::kesk
