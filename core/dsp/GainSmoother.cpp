/*
 * Moves the gain of two channels towards a set target call by call, taking the first target after
 * a reset at once.
 */
#include "core/dsp/GainSmoother.h"

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

void GainSmoother::Reset()
{
    current = target = 0;
    first = true;
}

void GainSmoother::SetTarget(float x)
{
    // The negated test sends NaN to 0 too.
    if (!(x >= 0.0f))
        target = 0;
    else if (x >= 1.0f)
        target = 0x7fff;
    else
        target = static_cast<int16_t>(x * 0x7fff);
    if (first) {
        current = target;
        first = false;
    }
}

// Audio thread.
void GainSmoother::Process(int32_t* left, int32_t* right, int32_t n)
{
    if (current == target) {
        applyGainQ15Const(left, n, target);
        applyGainQ15Const(right, n, target);
        return;
    }
    int32_t reached = current;
    applyGainRampQ15(left, n, current, target, &reached);
    applyGainRampQ15(right, n, current, target, &reached);
    current = static_cast<int16_t>(reached);
    // Snaps to a target within the same step of 128, as from 32700 to 32767.
    if ((reached & 0x7f80) == (target & 0x7f80))
        current = target;
}

} // namespace zo::kesk
