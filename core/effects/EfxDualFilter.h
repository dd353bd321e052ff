#pragma once

#include "core/dsp/DspPrimitives.h"
#include "core/effects/EfxBase.h"
#include "core/effects/FilterSwitchFade.h"

namespace zo::kesk {

// A low pass and a high pass in series on one knob (type 20): p1 below 0.5
// lowers the low-pass cutoff (20000 -> 60 Hz), above 0.5 raises the
// high-pass cutoff (100 -> 20000 Hz); the other filter stays open with Q 1.
// p2 sets the resonance of the swept one.
class EfxDualFilter : public EfxBase {
public:
    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

    const BiquadCoeffs& GetLowPass() const { return m_lowPass; }
    const BiquadCoeffs& GetHighPass() const { return m_highPass; }

private:
    BiquadCoeffs m_lowPass;
    BiquadCoeffs m_highPass;
    BiquadState m_lowLeft, m_lowRight, m_highLeft, m_highRight;
    FilterSwitchFade m_fade;
};

} // namespace zo::kesk
