#pragma once

#include <atomic>
#include <cstdint>

namespace zo::kesk {

// Fixed-point decibels (2^25 per dB) of an 8.24 gain, through gainToDbTable.
int32_t gainToDbFixed(int32_t gain);
// Decibels as a float to fixed-point decibels: int(x x 2^25).
int32_t floatToFixed25(float db);

// The gain stage of a track or an output: an 8.24 gain (16777216 = 1.0). The
// first target after a reset is taken at once; a later target is reached over
// the next buffer along a ramp linear in decibels, so no step is heard.
// Targets are set on the main thread and read once per buffer on the audio
// thread.
class GainRamp {
public:
    GainRamp() { Reset(); }

    GainRamp(const GainRamp&) = delete;
    GainRamp& operator=(const GainRamp&) = delete;

    void Reset();
    // Clamped to 0..1.
    void SetTarget(float x);
    // No upper limit (up to the largest 8.24 value).
    void SetGain(float x);
    // A fader position 0..1, linear in dB from -62.72 dB at 0.02 up to 0 dB at
    // 1, off below 0.02; times gain.
    void SetFader(float position, float gain);
    float GetTarget() const;

    int32_t Current() const { return m_current.load(std::memory_order_relaxed); }
    int32_t Target() const { return m_target.load(std::memory_order_relaxed); }

    // Audio thread: no allocation, no lock. In place on both channels;
    // results clip at the int32 range (+-128.0) instead of wrapping.
    void Apply(int32_t* left, int32_t* right, int frames);
    // Audio thread: no allocation, no lock. Adds the sources through the
    // gain; the sums clip like Apply's results.
    void MixInto(const int32_t* srcLeft, const int32_t* srcRight, int frames, int32_t* dstLeft, int32_t* dstRight);

private:
    void Store(int32_t target);

    std::atomic<int32_t> m_current { 0 };
    std::atomic<int32_t> m_target { 0 };
    std::atomic<bool> m_first { true };
};

} // namespace zo::kesk
