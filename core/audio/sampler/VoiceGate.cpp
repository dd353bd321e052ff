/*
 * Applies a voice's gain to both channels in place, moving between silence and the target in ramps
 * so that level changes don't click. Open and Close only set the state; Process does the fading
 * and advances the state once a ramp arrives. An idle gate passes samples through untouched, a
 * closed one clears them.
 */
#include "core/audio/sampler/VoiceGate.h"

#include <algorithm>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

void VoiceGate::SetGain(float gain)
{
    // Q15 holds 0..1 only; NaN counts as silence.
    const float limited = gain >= 0.0f ? std::min(gain, 1.0f) : 0.0f;
    const auto q15 = static_cast<int16_t>(limited * 0x7fff);
    if (state == kOpening || state == kOpen || state == kClosing) {
        pendingGain = q15;
        gainPending = true;
    } else {
        target = q15;
    }
}

void VoiceGate::Open()
{
    state = kOpening;
    current = 0;
    closeDelay = 0;
}

void VoiceGate::Close(int64_t delay)
{
    // Only a fully open gate honours the delay; one still opening, or already closing, starts
    // fading from its current gain at the next block.
    closeDelay = delay > 0 && state == kOpen ? delay : 0;
    state = kClosing;
}

// Audio thread.
void VoiceGate::Process(int32_t* left, int32_t* right, int64_t n)
{
    const int count = static_cast<int>(n);
    if (gainPending) {
        target = pendingGain;
        gainPending = false;
        // Ramps from the current gain to the new target instead of jumping.
        if (state == kOpen)
            state = kOpening;
    }
    int32_t reached = current;
    switch (state) {
    case kOpening:
        applyGainRampQ15(left, count, current, target, &reached);
        applyGainRampQ15(right, count, current, target, &reached);
        current = static_cast<int16_t>(reached);
        // The ramp stops on a multiple of 128, so a target of 0x7fff counts as reached at 0x7f80.
        if (current == (target & 0xff80))
            state = kOpen;
        break;
    case kOpen:
        applyGainQ15Const(left, count, target);
        applyGainQ15Const(right, count, target);
        break;
    case kClosing: {
        // With a delay of 200 and blocks of 128, the first block is all held; the second holds 72
        // frames and fades 56.
        const int held = static_cast<int>(std::min<int64_t>(closeDelay, n));
        applyGainQ15Const(left, held, target);
        applyGainQ15Const(right, held, target);
        closeDelay -= held;
        if (held < count) {
            applyGainRampQ15(left + held, count - held, current, 0, &reached);
            applyGainRampQ15(right + held, count - held, current, 0, &reached);
            current = static_cast<int16_t>(reached);
            if (current == 0)
                state = kClosed;
        }
        break;
    }
    case kClosed:
        clearSamples(left, count);
        clearSamples(right, count);
        break;
    default:
        break;
    }
}

} // namespace zo::kesk
