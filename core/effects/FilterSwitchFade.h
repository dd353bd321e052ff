#pragma once

#include <cstdint>

#include "core/dsp/DspPrimitives.h"
#include "core/effects/EffectMath.h"

namespace zo::kesk {

// The on/off handling of the biquad filter effects: fully on filters in
// place, fully off passes the buffer, and the one buffer after a switch
// crossfades between the dry and the filtered signal within itself. Wet
// levels are Q15 (0 or 32767). Safe on the audio thread.
class FilterSwitchFade {
public:
    void SetOn(bool on) { m_target = on ? 32767 : 0; }
    bool IsFullyOff() const { return m_target == 0 && m_current == 0; }

    // filter(left, right, frames) filters a pair of buffers in place.
    template <typename Filter> void Process(int32_t* left, int32_t* right, int64_t frames, Filter&& filter)
    {
        if (frames < 1 || frames > kEffectMaxFrames)
            return;
        const int n = static_cast<int>(frames);
        if (m_target == 32767 && m_current == 32767) {
            filter(left, right, n);
            return;
        }
        if (m_target == 0 && m_current == 0)
            return;
        copySamples(left, n, m_wetLeft);
        copySamples(right, n, m_wetRight);
        filter(m_wetLeft, m_wetRight, n);
        applyGainQ15(left, n, 32767 - m_current, 32767 - m_target);
        applyGainQ15(right, n, 32767 - m_current, 32767 - m_target);
        addSamplesRamped(m_wetLeft, n, m_current, m_target, left);
        addSamplesRamped(m_wetRight, n, m_current, m_target, right);
        m_current = m_target;
    }

private:
    int16_t m_target = 0;
    int16_t m_current = 0;
    int32_t m_wetLeft[kEffectMaxFrames];
    int32_t m_wetRight[kEffectMaxFrames];
};

} // namespace zo::kesk
