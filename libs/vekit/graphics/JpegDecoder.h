#pragma once

#include <cstddef>

#include "vekit/graphics/RgbaBitmap.h"

namespace zo::vekit::graphics {

// Decodes JPEG data (cover art) into an opaque power-of-two RGBA bitmap.
class JpegDecoder {
public:
    // False, an empty bitmap and one log line for damaged or truncated data
    // and for images whose storage side would exceed maxSide. With
    // minimumSide the image may come out scaled down by 1/2, 1/4 or 1/8, as
    // long as its longer side keeps at least minimumSide pixels.
    static bool decodeBytes(const void* bytes, size_t length, int maxSide, RgbaBitmap& out, int minimumSide = 0);
};

} // namespace zo::vekit::graphics
