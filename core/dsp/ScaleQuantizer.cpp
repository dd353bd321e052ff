/*
 * Turns a control value into a note: SetScale fills steps with semitone offsets, and Quantize
 * splits 0..1 into equal bands, one per offset.
 */
#include "core/dsp/ScaleQuantizer.h"

#include <algorithm>

namespace zo::kesk {

ScaleQuantizer::ScaleQuantizer()
{
    SetScale(0);
}

void ScaleQuantizer::SetScale(int32_t newScale)
{
    scale = newScale;
    switch (scale) {
    case 0:
        steps = { 0, 2, 4, 5, 7, 9, 11, 12 };
        break;
    case 1:
        steps = { 0, 2, 3, 5, 7, 8, 10, 12 };
        break;
    case 2:
        steps = { 0, 2, 4, 7, 9, 12 };
        break;
    case 3:
        steps = { 0, 3, 5, 6, 7, 10, 12 };
        break;
    case 4:
        steps = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
        break;
    default:
        steps = { 12 };
        break;
    }
}

int32_t ScaleQuantizer::Quantize(float x) const
{
    const int k = static_cast<int>(steps.size());
    if (k == 0)
        return baseNote;
    const float scaled = static_cast<float>(k) * x;
    // NaN picks the first step, and the clamp keeps x = 1 on the last. On the major scale x = 0.5
    // scales to 4, giving baseNote + 7.
    const int index = scaled != scaled ? 0 : static_cast<int>(std::clamp(scaled, 0.0f, static_cast<float>(k - 1)));
    return baseNote + steps[index];
}

} // namespace zo::kesk
