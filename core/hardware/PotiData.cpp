/*
 * Scales a raw reading to 0..1 and reports only real changes, remembering the last clamped reading
 * and whether the control already rests in its detent.
 */
#include "core/hardware/PotiData.h"

#include <algorithm>

namespace ZO::PADO2 {

void PotiData::reset()
{
    low = kDefaultLow;
    high = kDefaultHigh;
    centre = kDefaultCentre;
    lastValue = kNoValue;
    value = 0.5f;
    inCentre = false;
}

bool PotiData::update(int32_t raw)
{
    // 16 counts at each end are dead travel; 32 either side of the centre
    // is the detent.
    int32_t v = raw < low + 16 ? low + 16 : std::min(raw, high - 16);
    if (v == lastValue)
        return false;
    lastValue = v;
    if (unipolar) {
        value = std::min(1.0f, static_cast<float>(v - low - 16) / static_cast<float>(high - low - 32));
        return true;
    }
    if (v >= centre - 32 && v <= centre + 32) {
        if (inCentre)
            return false;
        value = 0.5f;
        inCentre = true;
        return true;
    }
    // Each side covers half the value range, so the divisor is twice its travel: with the defaults
    // the lower side runs from 32 to 2016, and (2016 - 32) / 3968 = 0.5 meets the detent.
    if (v < centre - 32)
        value = static_cast<float>(v - low - 16) / static_cast<float>(2 * centre - 2 * low - 96);
    else
        value = 0.5f + static_cast<float>(v - centre - 32) / static_cast<float>(2 * high - 2 * centre - 96);
    inCentre = false;
    return true;
}

} // namespace ZO::PADO2
