/*
 * Turns a drive amount into a fixed-point gain, then scales and clips samples in place.
 */
#include "core/dsp/DriveGain.h"

#include <algorithm>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

void DriveGain::SetAmount(float amount)
{
    // Amount 0.5 gives 50331648, three times unity.
    gain = saturateToInt32(amount * 4.0 * 16777216.0 + 16777216.0);
}

// Audio thread.
void DriveGain::Apply(int32_t* buf, int64_t n) const
{
    if (gain == kUnityGain)
        return;
    for (int64_t i = 0; i < n; ++i) {
        // Kept in 64 bits so the clamp sees an unwrapped product.
        const int64_t driven = (int64_t(buf[i]) * gain) >> 24;
        buf[i] = static_cast<int32_t>(std::clamp<int64_t>(driven, -kUnityGain, kUnityGain));
    }
}

} // namespace zo::kesk
