#pragma once

#include <cstdint>

#include "vekit/graphics/RgbaBitmap.h"

namespace zo::vekit::graphics {

// A rectangle of pixels counted from the top-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Draws a premultiplied RGBA picture scaled into a rectangle of a larger
// premultiplied RGBA buffer, as pictures are drawn into bitmap contexts: an
// area average (box) along an axis that shrinks, bilinear along an axis that
// grows, a plain copy at the same size. Pixels of the buffer outside the
// rectangle are left as they are.
class RgbaScaler {
public:
    // Draws the source's content into target, a tightly packed buffer of
    // targetWidth x targetHeight pixels. False, with nothing drawn, for an
    // empty source or a rectangle that is empty or not inside the target.
    static bool draw(
        const RgbaBitmap& source, uint8_t* target, int targetWidth, int targetHeight, const PixelRect& rect);
};

} // namespace zo::vekit::graphics
