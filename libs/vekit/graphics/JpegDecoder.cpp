#include "vekit/graphics/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"

namespace zo::vekit::graphics {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void onJpegMessage(j_common_ptr) { }

// Warnings pass, except data that ends early (the input runs out, or a
// marker such as the end of the image comes before the scan is complete):
// libjpeg would fill the rest of the picture with grey, so a cut-off
// download is refused instead.
void onJpegWarning(j_common_ptr info, int level)
{
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
        onJpegError(info);
    }
    if (level < 0) {
        ++info->err->num_warnings;
    }
}

constexpr long kMaxDecoderMemory = 512L << 20;

} // namespace

bool JpegDecoder::decodeBytes(const void* bytes, size_t length, int maxSide, RgbaBitmap& out, int minimumSide)
{
    out = RgbaBitmap();
    if (bytes == nullptr || length < 3) {
        zo::logger::Logger::instance().logf("JPEG: no data\n");
        return false;
    }
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.output_message = onJpegMessage;
    errors.base.emit_message = onJpegWarning;
    errors.message[0] = 0;
    jpeg_create_decompress(&info);
    // A ceiling for the decoder's own buffers (a progressive image's
    // coefficients); past it decoding fails instead of growing further.
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    // Only trivially destructible state lives between here and a longjmp.
    if (setjmp(errors.jump) != 0) {
        zo::logger::Logger::instance().logf("JPEG: decoding failed: %s\n", errors.message);
        jpeg_destroy_decompress(&info);
        out = RgbaBitmap();
        return false;
    }
    jpeg_mem_src(&info, static_cast<const unsigned char*>(bytes), static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    // The size is checked from the header, before the decoder allocates
    // anything for the pixels: a progressive file keeps every coefficient of
    // the image in memory from jpeg_start_decompress on.
    jpeg_calc_output_dimensions(&info);
    int width = static_cast<int>(std::min<JDIMENSION>(info.output_width, 0x7fffffff));
    int height = static_cast<int>(std::min<JDIMENSION>(info.output_height, 0x7fffffff));
    int storageWidth = zo::vekit::nextPowerOfTwo(width);
    int storageHeight = zo::vekit::nextPowerOfTwo(height);
    if (width <= 0 || height <= 0 || storageWidth <= 0 || storageHeight <= 0 || storageWidth > maxSide
        || storageHeight > maxSide) {
        zo::logger::Logger::instance().logf(
            "JPEG: image of %d x %d is larger than %d pixels a side\n", width, height, maxSide);
        jpeg_destroy_decompress(&info);
        return false;
    }

    if (minimumSide > 0) {
        // libjpeg scales by 1/2, 1/4 or 1/8 while decoding, far faster than
        // decoding everything and scaling afterwards.
        const JDIMENSION longer = std::max(info.image_width, info.image_height);
        unsigned int denominator = 1;
        while (denominator < 8 && longer / (denominator * 2) >= static_cast<JDIMENSION>(minimumSide)) {
            denominator *= 2;
        }
        info.scale_num = 1;
        info.scale_denom = denominator;
        jpeg_calc_output_dimensions(&info);
        width = static_cast<int>(info.output_width);
        height = static_cast<int>(info.output_height);
        storageWidth = zo::vekit::nextPowerOfTwo(width);
        storageHeight = zo::vekit::nextPowerOfTwo(height);
    }
    if (static_cast<size_t>(storageWidth) * static_cast<size_t>(storageHeight) > RgbaBitmap::kMaxPixels) {
        zo::logger::Logger::instance().logf(
            "JPEG: image of %d x %d is larger than %zu pixels\n", width, height, RgbaBitmap::kMaxPixels);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || !out.allocate(storageWidth, storageHeight)) {
        zo::logger::Logger::instance().logf("JPEG: cannot decode %d x %d pixels\n", width, height);
        jpeg_destroy_decompress(&info);
        out = RgbaBitmap();
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + static_cast<size_t>(info.output_scanline) * storageWidth * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.contentWidth = width;
    out.contentHeight = height;
    return true;
}

} // namespace zo::vekit::graphics
