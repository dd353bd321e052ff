#pragma once

#include <algorithm>
#include <array>

namespace zo::vekit {

// A rectangle of whole pixels of a render target, from its bottom left
// corner (GL's window coordinates). Empty when either side is 0 or less.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(width) * height; }
    int right() const { return x + width; }
    int top() const { return y + height; }

    bool contains(const PixelBox& other) const
    {
        return other.empty()
            || (!empty() && other.x >= x && other.y >= y && other.right() <= right() && other.top() <= top());
    }

    PixelBox intersection(const PixelBox& other) const
    {
        const int left = std::max(x, other.x);
        const int bottom = std::max(y, other.y);
        const int r = std::min(right(), other.right());
        const int t = std::min(top(), other.top());
        return r > left && t > bottom ? PixelBox { left, bottom, r - left, t - bottom } : PixelBox {};
    }

    PixelBox united(const PixelBox& other) const
    {
        if (empty()) {
            return other;
        }
        if (other.empty()) {
            return *this;
        }
        const int left = std::min(x, other.x);
        const int bottom = std::min(y, other.y);
        return PixelBox { left, bottom, std::max(right(), other.right()) - left,
            std::max(top(), other.top()) - bottom };
    }

    // The four strips of this box around a part of it (below, above, left,
    // right; some may be empty): together they are this box without the part.
    std::array<PixelBox, 4> around(const PixelBox& part) const
    {
        return { PixelBox { x, y, width, part.y - y }, PixelBox { x, part.top(), width, top() - part.top() },
            PixelBox { x, part.y, part.x - x, part.height },
            PixelBox { part.right(), part.y, right() - part.right(), part.height } };
    }

    bool operator==(const PixelBox& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

} // namespace zo::vekit
