#pragma once

#include <cstdint>

namespace zo::kesk {

// The five knobs of an envelope as a patch stores them.
struct EnvelopeBlock {
    float attackKnob = 0.0f;
    float spare = 0.0f;
    float decayKnob = 0.0f;
    float sustainLevel = 0.0f;
    float releaseKnob = 0.0f;
};

// Attack-decay-sustain-release envelope of a sampler voice (and of the gate
// effect). Times are samples at 44100 Hz, the value is 0..1. The release is
// scheduled ahead (SetReleaseAt) and always starts from the sustain level.
// Every call but Configure is safe on the audio thread.
class SynthEnvelope {
public:
    enum Stage : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4, Ended = 5 };

    float value = 0.0f;
    float sustain = 0.0f;
    float releaseLevel = 0.0f;
    int32_t stage = Idle;
    int64_t attack = 0;
    int64_t decay = 0;
    int64_t release = 0;
    int64_t stagePosition = 0;
    int64_t stageRemaining = 0;
    int64_t untilRelease = 0;
    float attackKnob = 0.0f;
    float decayKnob = 0.0f;
    float releaseKnob = 0.0f;

    void Clear();
    void Configure(const EnvelopeBlock& block);
    void Trigger();
    // The release begins after `samples` more samples (at once for 0 or less).
    void SetReleaseAt(int64_t samples);
    // Knob offsets (-1..1) for the three times; only before the attack has run.
    void ModulateTimes(float attackMod, float decayMod, float releaseMod);
    void Advance(int64_t samples);
    bool IsEnded() const { return stage == Ended; }
    float GetValue() const { return value; }
};

} // namespace zo::kesk
