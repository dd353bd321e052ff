#pragma once

#include <cstdint>
#include <vector>

#include "vekit/graphics/RgbaBitmap.h"

namespace zo::vekit::graphics {

// Round profile pictures: drawing on premultiplied bitmaps.
class EllipseMask {
public:
    // The centred square of the content whose side is the smaller of its
    // width and height, as a bitmap of exactly that size.
    static RgbaBitmap cropToCenteredSquare(const RgbaBitmap& source);
    // Clears every pixel whose centre lies outside the ellipse inscribed in
    // the content rectangle (colour and alpha, as premultiplied pixels need);
    // a one-pixel rim is scaled by its covered share, so the edge is smooth.
    static void clearOutsideEllipse(RgbaBitmap& bitmap);
    // The content rows as straight (not premultiplied) RGBA, for writing.
    static std::vector<uint8_t> straightContent(const RgbaBitmap& bitmap);
};

} // namespace zo::vekit::graphics
