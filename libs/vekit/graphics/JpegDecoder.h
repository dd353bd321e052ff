#pragma once

#include <cstddef>

#include "vekit/graphics/RgbaBitmap.h"

namespace zo::vekit::graphics {

// Decodes JPEG data (cover art) into an opaque power-of-two RGBA bitmap.
class JpegDecoder {
public:
    // False, an empty bitmap and one log line for damaged or truncated data
    // and for images whose storage side would exceed maxSide.
    static bool decodeBytes(const void* bytes, size_t length, int maxSide, RgbaBitmap& out);
};

} // namespace zo::vekit::graphics
