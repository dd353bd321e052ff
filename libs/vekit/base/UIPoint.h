#pragma once

namespace zo::vekit {

// A position in points. UI coordinates have their origin at the bottom left
// and y growing upwards.
struct UIPoint {
    float x = 0.0f;
    float y = 0.0f;

    constexpr UIPoint() = default;
    constexpr UIPoint(float px, float py)
        : x(px)
        , y(py)
    {
    }

    constexpr bool operator==(const UIPoint& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const UIPoint& other) const { return !(*this == other); }
};

} // namespace zo::vekit
