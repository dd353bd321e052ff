#pragma once

#include <cstddef>
#include <string>

#include "vekit/graphics/RgbaBitmap.h"

namespace zo::vekit::graphics {

// Decodes PNG files (any bit depth, palette with transparency, grey with
// alpha, interlaced) into premultiplied power-of-two RGBA bitmaps, or
// bitmaps of the image's own size.
class PngDecoder {
public:
    enum class Storage {
        kPowerOfTwo, // the image at the top left of power-of-two storage
        kExact, // storage of the image's own size: nothing else to fill
    };

    enum class Result {
        kDecoded, // out holds the image
        kNotPng, // the data does not start with the PNG signature; out is empty
        kFailed, // damaged, truncated or too large; out is empty, one line was logged
    };

    // maxSide is the largest storage width or height accepted (the GL maximum
    // texture size); larger images are refused before anything is allocated.
    static Result decodeFile(
        const std::string& path, int maxSide, RgbaBitmap& out, Storage storage = Storage::kPowerOfTwo);
    static Result decodeBytes(
        const void* bytes, size_t length, int maxSide, RgbaBitmap& out, Storage storage = Storage::kPowerOfTwo);
};

// Multiplies the colour of every pixel by its alpha, rounding to nearest.
void premultiplyRgba(uint8_t* pixels, size_t pixelCount);

} // namespace zo::vekit::graphics
