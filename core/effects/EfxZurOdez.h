#pragma once

#include "core/dsp/GainSmoother.h"
#include "core/effects/EffectMath.h"
#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A plate-like reverberator in floating point (type 26): the mono sum passes
// two resonant band-pass stages tuned by p1 (77.8 Hz .. 6645 Hz), a chain of
// six all-pass stages and a delay with feedback; the left output taps the
// chain, the right the delay. p2 sets the level and the tail (4.5 .. 9.1 s).
class EfxZurOdez : public EfxBase {
public:
    static constexpr int32_t kRingLength = 16384;
    static constexpr int kStages = 6;

    EfxZurOdez();

    void SetEnabled(bool on) override;
    void Reset() override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    bool HasTail() const override { return true; }
    void SetParameters(float p1, float p2, float p3) override;

    // Band-pass centre in Hz for the frequency target.
    float GetTunedFrequency() const { return m_frequency.target / kRadiansPerHertz; }
    float GetOutputGainTarget() const { return m_outputGain.target; }
    int32_t GetTailCountdown() const { return m_tailCountdown; }

private:
    static constexpr float kRadiansPerHertz = 0.00014247595f;

    void Clear();
    void UpdateBandPass();

    float m_p1 = 0.0f;
    float m_note = 39.0f;
    float m_level = 0.0f;
    int32_t m_tailCountdown = 0;
    int32_t m_ringIndex = 0;
    bool m_cleared = true;
    float m_b0 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    // Inputs and outputs of the two band-pass stages: x1, x2, y1, y2 each.
    float m_stage1[4] = {};
    float m_stage2[4] = {};
    float m_rings[kStages + 1][kRingLength];
    float m_held[kStages] = {};
    float m_delayOutput = 0.0f;
    OnePoleSmoother m_outputGain;
    OnePoleSmoother m_inputGain;
    OnePoleSmoother m_frequency;
    int32_t m_wetLeft[kEffectMaxFrames];
    int32_t m_wetRight[kEffectMaxFrames];
    GainSmoother m_wet;
    GainSmoother m_dry;
};

} // namespace zo::kesk
