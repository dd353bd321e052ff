#pragma once

#include <atomic>

namespace zo::platform::audio {

// The application's output volume where the system offers none to set: a
// gain on the master output, applied to every buffer the sound device
// plays. The main thread sets a target; the audio thread reads it once per
// buffer and ramps to it across the buffer, so a change never clicks.
class SoftwareOutputGain {
public:
    static SoftwareOutputGain& instance();

    // Main thread; clamped to 0..1.
    void setTarget(float gain);
    float target() const { return m_target.load(std::memory_order_acquire); }

    // Audio thread: no allocation, lock or logging. Interleaved samples.
    void apply(float* interleaved, int frames, int channels);

private:
    std::atomic<float> m_target { 1.0f };
    // Audio thread only: the gain the last buffer ended with.
    float m_current = 1.0f;
};

} // namespace zo::platform::audio
