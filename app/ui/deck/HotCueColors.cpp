/*
 * Maps a hot cue's type number to its label colour, with channels given as 0 to 255; type colours
 * are slightly see-through, the delete colour opaque.
 */
#include "HotCueColors.h"

namespace zo::kesk {

namespace {

constexpr float kTypeAlpha = 0.8f;

zo::vekit::UIColor rgb(float r, float g, float b, float a)
{
    return zo::vekit::UIColor(r / 255.0f, g / 255.0f, b / 255.0f, a);
}

} // namespace

zo::vekit::UIColor hotCueTypeColor(int cueType)
{
    switch (cueType) {
    case 1:
        return rgb(18, 189, 11, kTypeAlpha);
    case 2:
    case 3:
        return rgb(253, 108, 20, kTypeAlpha);
    case 4:
        return rgb(255, 212, 0, kTypeAlpha);
    case 5:
        return rgb(226, 226, 226, kTypeAlpha);
    // Type 0 has no case of its own and lands here.
    default:
        return rgb(0, 201, 255, kTypeAlpha);
    }
}

zo::vekit::UIColor hotCueDeleteColor()
{
    return rgb(178, 39, 39, 1.0f);
}

} // namespace zo::kesk
