#pragma once

#include <memory>

#include "core/effects/EfxBase.h"
#include "core/effects/GrainEffectShell.h"

namespace zo::kesk {

// The reverse effect (type 29): records the track while off; when switched
// on it freezes the recording and plays the newest audio backwards in
// overlapping grains, stepping back through a loop of a power of two of
// sixteenth notes. p1 sets how far each grain starts behind the previous
// one, p2 the wet/dry mix. Works per sample in floats.
class EfxReverseGrain : public EfxBase {
public:
    static constexpr int64_t kRingLength = 262144;

    EfxReverseGrain();

    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    bool HasTail() const override { return true; }
    void SetParameters(float p1, float p2, float p3) override;

    bool IsArmed() const { return m_armed; }
    bool IsPlaying() const { return m_playing; }
    int64_t GetLoopLength() const { return m_loopLength; }
    float GetCrossfadeTarget() const { return m_crossfadeTarget; }
    float GetTempo() const { return m_tempo; }
    int64_t GetArmingLength() const { return m_armingLength; }
    // Loop length and crossfade target for a recorded length at a tempo in
    // beats per second, as the per-buffer update computes them.
    static void LoopFor(int64_t recorded, float tempo, int64_t& loop, float& crossfade);

private:
    struct Head {
        float position = 0.0f;
        float step = 0.0f;
    };

    void ResetEngine();
    void GateUpdate();
    void TempoUpdate(bool atPlaybackStart);
    void StartGrain();
    void EngineSample(float xLeft, float xRight, float& outLeft, float& outRight);

    GrainEffectShell m_shell;
    float m_tempo = 2.0f; // beats per second
    float m_switch = 0.0f;
    float m_rate = 0.01f;
    std::unique_ptr<float[]> m_ringLeft;
    std::unique_ptr<float[]> m_ringRight;
    int64_t m_writeIndex = 0;
    int64_t m_highestWritten = 0;
    bool m_armed = false;
    int64_t m_armingCounter = 0;
    int64_t m_armingLength = 88199;
    float m_gate = 0.0f;
    bool m_playing = false;
    float m_onOff = 0.0f; // m
    float m_onOffTarget = 0.0f;
    int m_controlCounter = 0;
    float m_onOffCoefficient = 0.0f;
    float m_wetLevel = 0.0f;
    float m_dryLevel = 1.0f;
    float m_ramp = 0.0f; // v
    int64_t m_rampCounter = 0;
    float m_rampStep = 0.0f;
    int64_t m_recordedLength = 0;
    int64_t m_loopLength = 0;
    float m_crossfade = 0.0f;
    float m_crossfadeTarget = 0.0f;
    float m_crossfadeStep = 0.0f;
    int64_t m_crossfadeCounter = 0;
    int64_t m_grainLength = 1;
    int64_t m_grainPeriod = 1;
    int64_t m_readOffset = 0;
    int64_t m_writeSnapshot = 0;
    Head m_heads[2];
    int m_headToggle = 0;
    float m_headFade = 0.0f;
    float m_headFadeSlope = 0.0f;
    int64_t m_headFadeCounter = 0;
    int64_t m_grainCounter = 0;
    float m_headSpeed = 1.0f;
};

} // namespace zo::kesk
