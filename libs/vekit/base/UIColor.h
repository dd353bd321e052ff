/*
 * A colour as four plain floats, usable in constant expressions.
 */
#pragma once

namespace zo::vekit {

// A colour with components from 0 to 1.
struct UIColor {
    // With alpha also starting at 0, a default colour is fully transparent black.
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;

    constexpr UIColor() = default;
    constexpr UIColor(float r, float g, float b, float a)
        : red(r)
        , green(g)
        , blue(b)
        , alpha(a)
    {
    }

    // Exact comparison without tolerance; a NaN component makes a colour unequal even to itself.
    constexpr bool operator==(const UIColor& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    constexpr bool operator!=(const UIColor& other) const { return !(*this == other); }
};

} // namespace zo::vekit
