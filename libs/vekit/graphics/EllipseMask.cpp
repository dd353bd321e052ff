/*
 * Cuts a bitmap down to a centred square, fades out what lies beyond the inscribed ellipse, and
 * turns premultiplied pixels back into straight ones. The three steps are independent and keep no
 * state. Each works on the content rectangle at the top left of the storage, but steps from row to
 * row by the storage width, which can be larger.
 */
#include "vekit/graphics/EllipseMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zo::vekit::graphics {

RgbaBitmap EllipseMask::cropToCenteredSquare(const RgbaBitmap& source)
{
    RgbaBitmap square;
    const int side = std::min(source.contentWidth, source.contentHeight);
    // An empty source or a failed allocation returns before the content size is set, so callers
    // have to check the result.
    if (side <= 0 || !square.allocate(side, side)) {
        return square;
    }
    square.contentWidth = square.contentHeight = side;
    // Content of 100 x 60 gives side 60, left 20 and top 0; an odd remainder rounds towards the
    // left or top.
    const int left = (source.contentWidth - side) / 2;
    const int top = (source.contentHeight - side) / 2;
    const size_t sourceStride = static_cast<size_t>(source.width) * 4;
    const size_t stride = static_cast<size_t>(side) * 4;
    for (int y = 0; y < side; ++y) {
        const uint8_t* from = source.pixels.data() + static_cast<size_t>(top + y) * sourceStride + size_t(left) * 4;
        std::memcpy(square.pixels.data() + size_t(y) * stride, from, stride);
    }
    return square;
}

void EllipseMask::clearOutsideEllipse(RgbaBitmap& bitmap)
{
    const int w = bitmap.contentWidth;
    const int h = bitmap.contentHeight;
    if (w <= 0 || h <= 0) {
        return;
    }
    const double rx = w / 2.0;
    const double ry = h / 2.0;
    const size_t stride = static_cast<size_t>(bitmap.width) * 4;
    for (int y = 0; y < h; ++y) {
        const double dy = (y + 0.5 - ry) / ry;
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - rx) / rx;
            // Distance outside the ellipse edge in pixels, roughly.
            const double outside = (std::sqrt(dx * dx + dy * dy) - 1.0) * std::min(rx, ry);
            if (outside <= -0.5) {
                continue;
            }
            // The rim runs from half a pixel inside the edge to half a pixel outside. At outside =
            // 0.2 keep is 0.3, so a channel of 200 becomes 60; alpha shrinks by the same factor,
            // which keeps the pixel premultiplied.
            const double keep = outside >= 0.5 ? 0.0 : 0.5 - outside;
            uint8_t* pixel = bitmap.pixels.data() + size_t(y) * stride + size_t(x) * 4;
            for (int c = 0; c < 4; ++c) {
                pixel[c] = static_cast<uint8_t>(std::lround(pixel[c] * keep));
            }
        }
    }
}

std::vector<uint8_t> EllipseMask::straightContent(const RgbaBitmap& bitmap)
{
    const int w = bitmap.contentWidth;
    const int h = bitmap.contentHeight;
    std::vector<uint8_t> out(static_cast<size_t>(std::max(w, 0)) * 4 * static_cast<size_t>(std::max(h, 0)));
    const size_t stride = static_cast<size_t>(bitmap.width) * 4;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* from = bitmap.pixels.data() + size_t(y) * stride + size_t(x) * 4;
            uint8_t* to = out.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            const int alpha = from[3];
            for (int c = 0; c < 3; ++c) {
                // Undoes the premultiplication, rounding to nearest: a stored 64 at alpha 128
                // gives (16320 + 64) / 128 = 128. Alpha 0 has no colour to recover and must not
                // reach the division; the cap holds a colour larger than its alpha at 255.
                to[c] = alpha == 0 ? 0 : static_cast<uint8_t>(std::min(255, (from[c] * 255 + alpha / 2) / alpha));
            }
            to[3] = static_cast<uint8_t>(alpha);
        }
    }
    return out;
}

} // namespace zo::vekit::graphics
