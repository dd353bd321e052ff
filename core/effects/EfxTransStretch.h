#pragma once

#include <memory>

#include "core/effects/EfxBase.h"
#include "core/effects/GrainEffectShell.h"

namespace zo::kesk {

// The transpose effect (type 28): a granular pitch shifter that writes the
// track into a long ring and reads it back with two alternating Hann-windowed
// grain heads moving faster or slower than real time: up to an octave higher
// (p1 above 0.5) or five octaves lower (p1 below 0.5) without changing the
// timing; p2 is the wet/dry mix. Pitch and grain length glide over 100 ms.
class EfxTransStretch : public EfxBase {
public:
    static constexpr int64_t kRingLength = 524288;
    static constexpr int64_t kArmingLength = 6879; // samples, about 156 ms

    EfxTransStretch();

    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

    bool IsArmed() const { return m_armed; }
    float GetRatio() const { return m_ratio; }
    float GetGrainLength() const { return m_grainLength; }
    // Pitch ratio and grain length in samples of a p1 value.
    static void AmountTargets(float amount, float& ratio, float& grainLength);

private:
    struct Ramp {
        float start = 0.0f;
        float delta = 0.0f;
        float progress = 1.0f;

        float Value() const { return start + progress * delta; }
        void GlideTo(float target)
        {
            start = Value();
            delta = target - start;
            progress = 0.0f;
        }
        void Take(float value)
        {
            start = value;
            delta = 0.0f;
            progress = 1.0f;
        }
        bool Advance(float increment)
        {
            if (progress >= 1.0f)
                return false;
            progress = std::min(progress + increment, 1.0f);
            return true;
        }
    };
    struct Head {
        float position = 0.0f;
        float speed = 1.0f;
        float progress = 2.0f; // past its window: silent until started
        float increment = 1.0f;
        float length = 1.0f;
    };

    void AmountUpdate(bool glide);
    void SwitchUpdate();
    void ControlUpdate();
    void StartHead(Head& head, float base);
    void EngineSample(float xLeft, float xRight, float& outLeft, float& outRight);

    GrainEffectShell m_shell;
    float m_switch = 0.0f;
    float m_amountTaken = -1.0f;
    std::unique_ptr<float[]> m_ringLeft;
    std::unique_ptr<float[]> m_ringRight;
    int64_t m_writeIndex = 0;
    bool m_armed = false;
    int64_t m_armingCounter = 0;
    int m_controlCounter = 0;
    Ramp m_ratioRamp;
    Ramp m_lengthRamp;
    Ramp m_levelRamp;
    float m_ratio = 1.0f;
    float m_grainLength = 3528.0f;
    float m_inverseLength = 1.0f / 3528.0f;
    bool m_lengthGrew = true;
    int64_t m_lookAhead = 0;
    float m_grainPhase = -0.5f;
    Head m_heads[2];
    float m_dryLevel = 1.0f;
    float m_wetLevel = 0.0f;
};

} // namespace zo::kesk
