#pragma once

#include "vekit/base/Size.h"
#include "vekit/base/UIPoint.h"

namespace zo::vekit {

// A rectangle given by its minimum corner (bottom left in UI coordinates)
// and its size, in points.
struct UIRect {
    UIPoint origin;
    Size<float> size;

    constexpr UIRect() = default;
    constexpr UIRect(const UIPoint& o, const Size<float>& s)
        : origin(o)
        , size(s)
    {
    }
    constexpr UIRect(float x, float y, float width, float height)
        : origin(x, y)
        , size(width, height)
    {
    }

    constexpr bool operator==(const UIRect& other) const { return origin == other.origin && size == other.size; }
    constexpr bool operator!=(const UIRect& other) const { return !(*this == other); }
};

} // namespace zo::vekit
