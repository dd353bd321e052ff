#pragma once

#include <cstdint>

namespace zo::kesk {

// Low-frequency oscillator of a sampler voice (and of the flanger). Period
// and phase are in samples at 44100 Hz; one instance belongs to one voice or
// effect. Every call is safe on the audio thread.
class SynthLfo {
public:
    // Shapes: 0 none, 1 sine, 2 cosine, 3 square, 4 triangle, 5 saw down, 6 saw up.
    int32_t shape = 4;
    int64_t period = 4000;
    // The period before rate modulation.
    int64_t basePeriod = 0;
    int64_t phase = 0;
    int64_t startPhase = 0;

    void Restart();
    void ResetPeriod(int64_t samples);
    // Changes the period and keeps the relative phase.
    void SetPeriod(int64_t samples);
    // Sets the (start) phase as a fraction of the period.
    void SetPhase(float fraction);
    // Aligns the phase with the bar grid: t and bar in samples.
    void SyncToTime(int64_t t, int64_t bar);
    // x in -1..1: up to four times faster (x = 1) or twice slower (x = -1).
    void ModulateRate(float x);
    // -1..1; 1.0 when the period is 0.
    float GetValue() const;
    void Advance(int64_t samples);
};

} // namespace zo::kesk
