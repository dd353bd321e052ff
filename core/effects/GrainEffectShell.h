#pragma once

#include "core/dsp/DspPrimitives.h"
#include "core/dsp/GainSmoother.h"
#include "core/effects/EffectMath.h"

namespace zo::kesk {

// The outer shell of the two grain effects (reverse and transpose): the
// smoothed amount knob, the wet/dry mix and the per-frame run of the
// effect's float engine over a buffer of 8.24 samples. Safe on the audio
// thread once constructed.
class GrainEffectShell {
public:
    GrainEffectShell()
    {
        dry.SetTarget(1.0f);
        wet.SetTarget(0.0f);
        amount.keep = 0.99f;
        amount.take = 0.00999999f;
    }

    // p2: wet p2, dry 1 - p2.
    void SetMix(float p2)
    {
        mix = p2;
        wet.SetTarget(p2);
        dry.SetTarget(1.0f - p2);
    }
    // Switch-on takes the mix, switch-off returns to dry.
    void Switch(bool on)
    {
        wet.SetTarget(on ? mix : 0.0f);
        dry.SetTarget(on ? 1.0f - mix : 1.0f);
    }

    // Runs engine(xL, xR, outL, outR) for every frame (floats, 1.0 = full
    // scale) after one step of the amount, then mixes the engine's output
    // with the dry buffer; while off and faded out the input passes.
    template <typename Engine> void Run(bool enabled, int32_t* left, int32_t* right, int64_t frames, Engine&& engine)
    {
        if (frames < 1 || frames > kEffectMaxFrames)
            return;
        for (int64_t i = 0; i < frames; ++i) {
            float outLeft = 0.0f;
            float outRight = 0.0f;
            amount.Step();
            engine(fixedToFloat24(left[i]), fixedToFloat24(right[i]), outLeft, outRight);
            m_outLeft[i] = floatToFixed24(outLeft);
            m_outRight[i] = floatToFixed24(outRight);
        }
        if (!enabled && wet.IsSilent())
            return;
        const int n = static_cast<int>(frames);
        mixDryWet(dry, wet, left, right, m_outLeft, m_outRight, n);
    }

    OnePoleSmoother amount;
    float mix = 0.0f;
    GainSmoother dry;
    GainSmoother wet;

private:
    int32_t m_outLeft[kEffectMaxFrames];
    int32_t m_outRight[kEffectMaxFrames];
};

} // namespace zo::kesk
