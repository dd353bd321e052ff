#pragma once

#include "core/dsp/DspPrimitives.h"
#include "core/dsp/GainSmoother.h"
#include "core/effects/EffectMath.h"
#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A tempo-synced gate (type 5): opens for two thirds of every step (4, 8, 16
// or 32 steps per bar from p1) and mixes in a burst of low-pass filtered
// noise on each step (cutoff 200 .. 16000 Hz from p1); p2 is the wet amount.
class EfxGate : public EfxBase {
public:
    static constexpr int32_t kNoiseLength = 56152;

    EfxGate();

    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetBeatGrid(int64_t origin, double samplesPerBar) override;
    void SetParameters(float p1, float p2, float p3) override;

    int64_t GetStep() const { return m_step; }
    int64_t GetPendingStep() const { return m_pendingStep; }
    int64_t GetGateLength() const { return m_gateLength; }
    // Q15 envelope at n samples after a trigger for a gate length.
    static int32_t Envelope(int32_t n, int64_t gateLength);
    // max(512, 2/3 of the step), in single precision as the gate has it.
    static int64_t GateLengthOf(int64_t step);
    // The noise table: the minimal-standard Lehmer sequence from seed 1.
    static const int32_t* NoiseTable();

private:
    void TakeStep(int64_t step);
    // Chooses the step in force and the countdown at a trigger point p.
    void Schedule(int64_t p);

    int64_t m_step = 0;
    int64_t m_pendingStep = 0;
    int64_t m_countdown = 0;
    int64_t m_gateLength = 0;
    int32_t m_envelopePosition = 0;
    int32_t m_stepsPerBar = 1;
    int64_t m_lastSamplesPerBar = 0;
    int64_t m_resyncCountdown = 0;
    float m_wetAmount = 0.0f;
    int64_t m_noisePosition = 0;
    int32_t m_noise[kEffectMaxFrames];
    int32_t m_gatedLeft[kEffectMaxFrames];
    int32_t m_gatedRight[kEffectMaxFrames];
    BiquadCoeffs m_noiseFilter;
    BiquadState m_noiseState;
    GainSmoother m_dry;
    GainSmoother m_wet;
};

} // namespace zo::kesk
