/*
 * Saves a block of 8-bit RGBA rows to a PNG file through libpng's simplified API, after refusing
 * null rows, empty sizes and a row spacing too short for the width.
 */
#include "vekit/graphics/PngWriter.h"

#include <png.h>

#include <cstring>

#include "vekit/base/Logger.h"

namespace zo::vekit::graphics {

bool PngWriter::writeRgba(
    const std::string& path, const uint8_t* rows, int width, int height, long rowBytes, bool bottomUp)
{
    if (rows == nullptr || width <= 0 || height <= 0 || rowBytes < static_cast<long>(width) * 4) {
        zo::logger::Logger::instance().logf("PNG: nothing to write to %s\n", path.c_str());
        return false;
    }
    png_image image;
    // libpng requires a png_image to start zeroed with its version field set; the write call
    // checks the version before it uses the rest.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // The stride counts 8-bit components; a negative one says the bottom row
    // comes first in memory.
    const png_int_32 stride = static_cast<png_int_32>(bottomUp ? -rowBytes : rowBytes);
    // The 0 asks for no conversion to 8 bits, and the null is the unused colour map.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rows, stride, nullptr)) {
        zo::logger::Logger::instance().logf("PNG: cannot write %s: %s\n", path.c_str(), image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace zo::vekit::graphics
