// JPEG decoding from memory (cover art): a decoded image is opaque, fits
// its power-of-two storage within the side limit; a refusal leaves nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "fuzz/support/BitmapChecks.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "vekit/graphics/JpegDecoder.h"

using turnova_fuzz::check;
using zo::vekit::graphics::JpegDecoder;
using zo::vekit::graphics::RgbaBitmap;

namespace {

constexpr int kMaxSide = 1024;

std::string makeJpeg(int width, int height, bool progressive, bool grey)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * info.input_components);
    for (std::size_t x = 0; x < row.size(); ++x) {
        row[x] = static_cast<unsigned char>(x * 29);
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return { makeJpeg(8, 8, false, false), makeJpeg(17, 5, true, false), makeJpeg(3, 9, false, true) };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    RgbaBitmap bitmap;
    if (!JpegDecoder::decodeBytes(data, size, kMaxSide, bitmap)) {
        check(bitmap.isEmpty(), "a refused image leaves the bitmap empty");
        return 0;
    }
    turnova_fuzz::checkDecodedStorage(bitmap, kMaxSide);
    for (int y = 0; y < bitmap.contentHeight; ++y) {
        for (int x = 0; x < bitmap.contentWidth; ++x) {
            check(
                bitmap.pixels[(static_cast<std::size_t>(y) * bitmap.width + x) * 4 + 3] == 255, "cover art is opaque");
        }
    }
    return 0;
}
