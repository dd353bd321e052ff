#pragma once

namespace zo::vekit {

// A width and a height; the toolkit uses Size<float> in points.
template <typename T> struct Size {
    T width = T();
    T height = T();

    constexpr Size() = default;
    constexpr Size(T w, T h)
        : width(w)
        , height(h)
    {
    }

    constexpr bool operator==(const Size& other) const { return width == other.width && height == other.height; }
    constexpr bool operator!=(const Size& other) const { return !(*this == other); }
};

} // namespace zo::vekit
