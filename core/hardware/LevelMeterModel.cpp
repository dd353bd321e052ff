/*
 * Moves a meter's shown level towards a new reading and spreads it over the segments.
 */
#include "core/hardware/LevelMeterModel.h"

#include <algorithm>

void LevelMeterModel::update(float level)
{
    float v = std::min(level, kCeiling);
    // From 0 dB, a reading of -20 shows -1.25 after the first update.
    v = std::max(v, shownLevel - kFallPerUpdate);
    for (Segment& segment : segments) {
        float span = segment.upper - segment.lower;
        if (span <= 0.0f)
            continue;
        if (v >= segment.upper)
            segment.value = 1.0f;
        else if (v < segment.lower)
            segment.value = 0.0f;
        else
            segment.value = (v - segment.lower) / span;
    }
    shownLevel = v;
}
