/*
 * Turns per-call tick rates into a correction that changes once per full block.
 */
#include "core/audio/sampler/RateAverager.h"

namespace zo::kesk {

void RateAverager::Reset(int32_t n)
{
    if (n > 0)
        size = n;
    count = 0;
    sum = 0.0f;
    lastAverage = 0.0f;
}

// Audio thread.
float RateAverager::Push(float value, float rate)
{
    ++count;
    sum += value - rate;
    // With size 22 the first 21 calls add 0; the 22nd sets the average and already uses it.
    if (count >= size) {
        lastAverage = sum / static_cast<float>(size);
        count = 0;
        sum = 0.0f;
    }
    return rate + lastAverage;
}

} // namespace zo::kesk
