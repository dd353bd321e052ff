#pragma once

#include "core/dsp/DspPrimitives.h"
#include "core/dsp/GainSmoother.h"
#include "core/effects/EffectMath.h"
#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A lo-fi effect (type 8): sample-rate reduction (sample and hold) with
// amplitude quantisation and envelope-scaled dither on one knob. p1 = 0 holds
// samples at about 100 Hz with fine steps, p1 = 1 keeps the rate with very
// coarse steps; p2 is the wet amount. Works per sample in floats.
class EfxBitCrusher : public EfxBase {
public:
    EfxBitCrusher();

    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

    // Held samples per second at the current amount.
    double GetHoldRate() const { return m_phaseStep * 44100.0; }
    bool IsRateReduced() const { return m_rateOn; }
    float GetLevels() const { return m_levels; }
    // The tables, by argument 0..1: T1 rate in Hz, T0 level compensation.
    static float RateTable(float v);
    static float CompensationTable(float v);

private:
    // Values that follow the amount; also advances the hold phase one step.
    void Recalculate();
    // Sample and hold of one pair; writes the held values.
    void Decimate(float yLeft, float yRight, float& wLeft, float& wRight);

    GainSmoother m_dry;
    GainSmoother m_wet;
    int32_t m_wetLeft[kEffectMaxFrames];
    int32_t m_wetRight[kEffectMaxFrames];
    OnePoleSmoother m_amount;
    OnePoleSmoother m_mix;
    float m_mixInUse = 0.0f;
    bool m_rateOn = false;
    double m_phaseStep = 1.0;
    double m_phase = 0.0;
    int32_t m_lastLeftIndex = 0;
    int32_t m_lastRightIndex = 0;
    float m_heldLeft = 0.0f;
    float m_heldRight = 0.0f;
    bool m_bitsOn = false;
    float m_levels = 2048.0f;
    float m_levelStep = 1.0f / 2048.0f;
    float m_ditherScale = 0.25f / 2048.0f;
    float m_compensation = 1.0f;
    uint32_t m_seed = 0;
    float m_envelope = 0.0f;
    float m_attack = 0.0f;
    float m_release = 0.0f;
    // The last frame's quantised values and peak, for the extra phase step
    // and the envelope restart.
    float m_lastYLeft = 0.0f;
    float m_lastYRight = 0.0f;
    float m_lastPeak = 0.0f;
};

} // namespace zo::kesk
