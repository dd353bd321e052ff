/*
 * Scales sample buffers in place by a volume that another thread sets. setTarget() publishes a
 * clamped value through an atomic, and apply() moves m_current to it within one buffer.
 */
#include "platform/audio/SoftwareOutputGain.h"

#include <algorithm>

namespace zo::platform::audio {

SoftwareOutputGain& SoftwareOutputGain::instance()
{
    static SoftwareOutputGain gain;
    return gain;
}

void SoftwareOutputGain::setTarget(float gain)
{
    // NaN goes to 0 as well.
    const float clamped = gain >= 0.0f ? std::min(gain, 1.0f) : 0.0f;
    m_target.store(clamped, std::memory_order_release);
}

void SoftwareOutputGain::apply(float* interleaved, int frames, int channels)
{
    const float target = m_target.load(std::memory_order_acquire);
    // An empty buffer leaves before the division below and keeps m_current, so a pending ramp is
    // still due.
    if (frames <= 0 || channels <= 0) {
        return;
    }
    if (m_current == target) {
        if (target == 1.0f) {
            return;
        }
        for (int i = 0; i < frames * channels; ++i) {
            interleaved[i] *= target;
        }
        return;
    }
    // From 1.0 to 0.5 over 4 frames the step is -0.125 and the gains are 0.875, 0.75, 0.625 and
    // 0.5.
    const float step = (target - m_current) / static_cast<float>(frames);
    for (int frame = 0; frame < frames; ++frame) {
        const float gain = m_current + step * static_cast<float>(frame + 1);
        for (int channel = 0; channel < channels; ++channel) {
            interleaved[frame * channels + channel] *= gain;
        }
    }
    // Takes the target itself, not the last computed gain, so rounding cannot defeat the equality
    // test on the next buffer.
    m_current = target;
}

} // namespace zo::platform::audio
