#pragma once

#include "core/effects/EffectMath.h"
#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A one-knob four-pole ladder filter in floating point (type 25): p1 below
// 0.45 is a low pass, above 0.55 a high pass, in between the sound passes
// unfiltered; p2 sets the resonance. Knob, resonance and on/off glide per
// sample (time constant about 100 samples).
class EfxZFilter : public EfxBase {
public:
    EfxZFilter();

    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

private:
    enum Ladder { kNone = 0, kHighPassLadder = 1, kLowPassLadder = 2 };

    OnePoleSmoother m_knob;
    OnePoleSmoother m_resonance;
    OnePoleSmoother m_mix;
    float m_lowState[2][4] = {};
    float m_highState[2][4] = {};
    int m_activeLadder = kNone;
    float m_piOverRate;
};

} // namespace zo::kesk
