#include "vekit/graphics/PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"

namespace zo::vekit::graphics {

namespace {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace

void premultiplyRgba(uint8_t* pixels, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i) {
        uint8_t* p = pixels + i * 4;
        const unsigned a = p[3];
        if (a == 255) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        }
    }
}

PngDecoder::Result PngDecoder::decodeFile(const std::string& path, int maxSide, RgbaBitmap& out)
{
    out = RgbaBitmap();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) {
        zo::logger::Logger::instance().logf("PNG: cannot read %s\n", path.c_str());
        return Result::kFailed;
    }
    const Result result = decodeBytes(bytes.data(), bytes.size(), maxSide, out);
    if (result == Result::kFailed) {
        zo::logger::Logger::instance().logf("PNG: could not decode %s\n", path.c_str());
    }
    return result;
}

PngDecoder::Result PngDecoder::decodeBytes(const void* bytes, size_t length, int maxSide, RgbaBitmap& out)
{
    out = RgbaBitmap();
    if (bytes == nullptr || length < 8 || png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, 8) != 0) {
        return Result::kNotPng;
    }

    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length)) {
        zo::logger::Logger::instance().logf("PNG: bad header: %s\n", image.message);
        return Result::kFailed;
    }
    const int contentWidth = static_cast<int>(std::min<png_uint_32>(image.width, 0x7fffffff));
    const int contentHeight = static_cast<int>(std::min<png_uint_32>(image.height, 0x7fffffff));
    const int storageWidth = zo::vekit::nextPowerOfTwo(contentWidth);
    const int storageHeight = zo::vekit::nextPowerOfTwo(contentHeight);
    if (storageWidth == 0 || storageHeight == 0 || storageWidth > maxSide || storageHeight > maxSide
        || !out.allocate(storageWidth, storageHeight)) {
        zo::logger::Logger::instance().logf(
            "PNG: image of %u x %u is larger than %d pixels a side\n", image.width, image.height, maxSide);
        png_image_free(&image);
        out = RgbaBitmap();
        return Result::kFailed;
    }

    image.format = PNG_FORMAT_RGBA;
    // Rows of the whole storage width, so the image lands in the top-left corner.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), storageWidth * 4, nullptr)) {
        zo::logger::Logger::instance().logf("PNG: decoding failed: %s\n", image.message);
        png_image_free(&image);
        out = RgbaBitmap();
        return Result::kFailed;
    }
    out.contentWidth = contentWidth;
    out.contentHeight = contentHeight;
    premultiplyRgba(out.pixels.data(), out.pixels.size() / 4);
    return Result::kDecoded;
}

} // namespace zo::vekit::graphics
