/*
 * Decodes PNG data into premultiplied RGBA through libpng. The data passes a series of checks,
 * cheapest first: the signature, a walk over the chunk lengths, then the header's size against the
 * limits and against the amount of compressed data, and only then is pixel storage allocated. The
 * walk also adds up the image data bytes that the last of these checks needs. libpng reports
 * errors by a long jump back into decodeChecked, so what must survive the jump is kept in
 * MemoryReader. Colours are premultiplied as the last step, once the whole image has been read.
 */
#include "vekit/graphics/PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/base/RegularFile.h"

namespace zo::vekit::graphics {

namespace {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::string bytes;
    if (!zo::vekit::readRegularFile(path, bytes)) {
        return false;
    }
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// What libpng may allocate for one ancillary chunk (text, profiles): a few
// megabytes, so that a chunk declaring gigabytes is refused, not zero-filled.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

uint32_t readBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Walks the chunk list after the signature: every chunk's declared length
// must fit in the bytes that are left (length, type and CRC take 12 more).
// A file that merely ends early is left to libpng, which reports it.
bool chunksFit(const uint8_t* data, size_t length, std::string& problem, uint64_t& imageDataBytes)
{
    imageDataBytes = 0;
    // Starts behind the 8-byte signature. The caller has made sure that length is at least 8, so
    // length - at cannot wrap; the test below keeps at from passing length later on.
    size_t at = 8;
    while (length - at >= 8) {
        const uint32_t declared = readBigEndian32(data + at);
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        // The PNG format limits a chunk to 2^31 - 1 bytes. With 32 bytes left a chunk may declare
        // at most 20. The test for 12 bytes comes before the subtraction of 12, which would wrap
        // otherwise.
        if (declared > 0x7fffffffu || length - at < 12 || declared > length - at - 12) {
            problem = "chunk \"" + type + "\" declares " + std::to_string(declared) + " bytes, only "
                + std::to_string(length - at - 8) + " are left";
            return false;
        }
        if (type == "IDAT") {
            // An image may be split over many IDAT chunks; their sum is what counts.
            imageDataBytes += declared;
        }
        at += 12 + size_t(declared);
        if (type == "IEND") {
            break;
        }
    }
    return true;
}

// Deflate packs at most 1032 bytes into one (258-byte matches in under two
// bits each); image data that would need more is damaged or cut short.
constexpr uint64_t kMaxDeflateRatio = 1032;

// libpng gets this one object both as its error pointer and as its read pointer, so the two kinds
// of callback share it. It must outlive the read struct.
struct MemoryReader {
    const uint8_t* data;
    size_t length;
    size_t offset;
    uint64_t imageDataBytes;
    char message[160];
    // Lives here, not on the decoder's stack, because libpng's error jump
    // may leave that function's locals indeterminate.
    std::vector<png_bytep> rows;
};

void readFromMemory(png_structp png, png_bytep target, png_size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // offset never exceeds length, so the subtraction cannot wrap. png_error does not return, so
    // the copy below is not reached when too little data is left.
    if (count > reader->length - reader->offset) {
        png_error(png, "data ends early");
    }
    std::memcpy(target, reader->data + reader->offset, count);
    reader->offset += count;
}

// libpng requires an error handler not to return. The message is copied first, cut to fit the
// buffer, because the code that logs it runs after the jump.
void onPngError(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<MemoryReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof(reader->message), "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) { }

// The header is read and the size checked against maxSide and the size
// arithmetic before any pixel storage exists; then every layout (palette,
// grey, 1-16 bits, tRNS, Adam7) is turned into 8-bit RGBA rows of the storage
// width, the image at the top left.
bool decodeChecked(const uint8_t* data, size_t length, uint64_t imageDataBytes, int maxSide,
    PngDecoder::Storage storage, RgbaBitmap& out)
{
    auto& logger = zo::logger::Logger::instance();
    MemoryReader reader { data, length, 0, imageDataBytes, {}, {} };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onPngError, onPngWarning);
    if (png == nullptr) {
        logger.logf("PNG: decoder could not be made\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // A libpng error in any call further down comes back here with a value other than 0, and the
    // read struct is freed in this one place. The null test comes first, so setjmp is not armed
    // without an info struct.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        logger.logf("PNG: decoding failed: %s\n", info == nullptr ? "no memory" : reader.message);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // For a maxSide of 0 or less the limit is 1, and the size check below then refuses the image.
    const png_uint_32 limit = maxSide > 0 ? static_cast<png_uint_32>(maxSide) : 1u;
    png_set_user_limits(png, limit, limit);
    // Fails for sides above the limit, so the casts to int below cannot overflow.
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const bool exact = storage == PngDecoder::Storage::kExact;
    const int storageWidth = exact ? static_cast<int>(width) : zo::vekit::nextPowerOfTwo(static_cast<int>(width));
    const int storageHeight = exact ? static_cast<int>(height) : zo::vekit::nextPowerOfTwo(static_cast<int>(height));
    // It is the storage side that counts: if 600 pixels round up to 1024, a maxSide of 1000
    // refuses the image, while kExact accepts it.
    if (width == 0 || height == 0 || storageWidth <= 0 || storageHeight <= 0 || storageWidth > maxSide
        || storageHeight > maxSide) {
        logger.logf("PNG: image of %u x %u is larger than %d pixels a side\n", width, height, maxSide);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (static_cast<size_t>(storageWidth) * static_cast<size_t>(storageHeight) > RgbaBitmap::kMaxPixels) {
        logger.logf("PNG: image of %u x %u is larger than %zu pixels\n", width, height, RgbaBitmap::kMaxPixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // A lower bound on the unpacked size, as the filter byte of each row is left out. For 100 x 50
    // pixels of 8-bit RGBA it is 400 * 50 = 20000 bytes, so 19 bytes of image data (at most 19608
    // unpacked) are refused and 20 pass.
    const uint64_t rawBytes
        = (uint64_t(width) * uint64_t(png_get_channels(png, info)) * uint64_t(bitDepth) + 7) / 8 * uint64_t(height);
    if (reader.imageDataBytes * kMaxDeflateRatio < rawBytes) {
        logger.logf("PNG: image of %u x %u cannot fit in its %llu bytes of image data\n", width, height,
            static_cast<unsigned long long>(reader.imageDataBytes));
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    // Each pixel needs a fourth byte: from tRNS if the file has it, from its own alpha channel, or
    // else a constant 255 for opaque.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    } else if (!(colorType & PNG_COLOR_MASK_ALPHA)) {
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    // Must come before png_read_update_info, which fixes the row layout; it lets png_read_image
    // merge the Adam7 passes.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below leave room for four bytes a pixel, so a longer row would write past
    // its place.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
        logger.logf("PNG: unexpected row layout of %zu bytes for %u pixels\n", png_get_rowbytes(png, info), width);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    bool allocated = false;
    // An exception that left this function would skip the freeing of the read struct.
    try {
        allocated = out.allocate(storageWidth, storageHeight);
        reader.rows.resize(height);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        logger.logf("PNG: no memory for %d x %d pixels\n", storageWidth, storageHeight);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Rows are a storage width apart, while libpng fills only the first width * 4 bytes of each.
    for (png_uint_32 y = 0; y < height; ++y) {
        reader.rows[y] = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(storageWidth) * 4;
    }
    png_read_image(png, reader.rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    out.contentWidth = static_cast<int>(width);
    out.contentHeight = static_cast<int>(height);
    return true;
}

} // namespace

// Works in place and must run once per image, as a second run would darken it again. Adding 127
// rounds to nearest: 200 at alpha 128 becomes (25600 + 127) / 255 = 100. Alpha 0 clears the
// colour, and alpha 255 would change nothing.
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

PngDecoder::Result PngDecoder::decodeFile(const std::string& path, int maxSide, RgbaBitmap& out, Storage storage)
{
    out = RgbaBitmap();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) {
        zo::logger::Logger::instance().logf("PNG: cannot read %s\n", path.c_str());
        return Result::kFailed;
    }
    const Result result = decodeBytes(bytes.data(), bytes.size(), maxSide, out, storage);
    // Data that is not a PNG is no failure here: kNotPng goes back to the caller without a log
    // line.
    if (result == Result::kFailed) {
        zo::logger::Logger::instance().logf("PNG: could not decode %s\n", path.c_str());
    }
    return result;
}

PngDecoder::Result PngDecoder::decodeBytes(
    const void* bytes, size_t length, int maxSide, RgbaBitmap& out, Storage storage)
{
    out = RgbaBitmap();
    const auto* data = static_cast<const uint8_t*>(bytes);
    // The length test also keeps the signature check inside the buffer and gives chunksFit the 8
    // bytes it relies on.
    if (data == nullptr || length < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return Result::kNotPng;
    }
    std::string problem;
    uint64_t imageDataBytes = 0;
    if (!chunksFit(data, length, problem, imageDataBytes)) {
        zo::logger::Logger::instance().logf("PNG: %s\n", problem.c_str());
        return Result::kFailed;
    }
    if (!decodeChecked(data, length, imageDataBytes, maxSide, storage, out)) {
        // Decoding can stop halfway through the rows; the reset keeps a partly filled bitmap from
        // the caller.
        out = RgbaBitmap();
        return Result::kFailed;
    }
    premultiplyRgba(out.pixels.data(), out.pixels.size() / 4);
    return Result::kDecoded;
}

} // namespace zo::vekit::graphics
