#include "core/library_manager/CoverArtPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/graphics/JpegDecoder.h"
#include "vekit/graphics/PngDecoder.h"
#include "vekit/graphics/RgbaScaler.h"

using zo::vekit::graphics::JpegDecoder;
using zo::vekit::graphics::PixelRect;
using zo::vekit::graphics::PngDecoder;
using zo::vekit::graphics::RgbaBitmap;
using zo::vekit::graphics::RgbaScaler;

namespace zo::kesk {

namespace {

constexpr uint8_t kPngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
constexpr uint8_t kJpegStart[] = { 0xFF, 0xD8, 0xFF };

bool startsWith(const void* bytes, size_t length, const uint8_t* prefix, size_t prefixLength)
{
    return length >= prefixLength && std::memcmp(bytes, prefix, prefixLength) == 0;
}

// Rounded to the nearest integer, halves away from zero, in single precision.
int roundedSide(float value)
{
    return static_cast<int>(std::lround(value));
}

// Width and height of a picture scaled to fit a square of side pixels,
// keeping its aspect (each at least 1).
void fitInto(int side, int width, int height, int& fittedWidth, int& fittedHeight)
{
    if (width >= height) {
        fittedWidth = side;
        fittedHeight = std::max(1, roundedSide(static_cast<float>(height) * side / width));
    } else {
        fittedHeight = side;
        fittedWidth = std::max(1, roundedSide(static_cast<float>(width) * side / height));
    }
}

// A transparent square buffer of side bufferSide for out; on an allocation
// failure out keeps no pixels (and the caller draws nothing).
void allocateSquare(int bufferSide, CoverArt& out)
{
    out.pixels.clear();
    try {
        out.pixels.assign(static_cast<size_t>(bufferSide) * bufferSide * 4, 0);
    } catch (const std::bad_alloc&) {
        out.pixels = std::vector<uint8_t>();
        zo::logger::Logger::instance().logf("Cover art: no memory for %d x %d pixels\n", bufferSide, bufferSide);
    }
}

} // namespace

bool CoverArtPicture::decode(const void* bytes, size_t length, RgbaBitmap& out, int minimumSide)
{
    out = RgbaBitmap();
    if (bytes != nullptr && startsWith(bytes, length, kPngSignature, sizeof(kPngSignature))) {
        return PngDecoder::decodeBytes(bytes, length, kMaxDecodedSide, out) == PngDecoder::Result::kDecoded;
    }
    if (bytes != nullptr && startsWith(bytes, length, kJpegStart, sizeof(kJpegStart))) {
        return JpegDecoder::decodeBytes(bytes, length, kMaxDecodedSide, out, minimumSide);
    }
    zo::logger::Logger::instance().logf("Cover art: not a PNG or JPEG picture (%zu bytes)\n", length);
    return false;
}

int CoverArtPicture::fittedSide(float screenScale)
{
    const float scaled = std::isfinite(screenScale) ? screenScale * kPointSide : 0.0f;
    return static_cast<int>(std::clamp(scaled, 1.0f, float(kMaxDrawnSide)));
}

void CoverArtPicture::renderFitted(const RgbaBitmap& picture, float screenScale, CoverArt& out)
{
    // The picture is asked for at a x a pixels (truncated), then fitted into
    // the power-of-two square; offsets are rounded as the drawing rounds them.
    out.side = 0;
    out.pixels.clear();
    if (picture.contentWidth <= 0 || picture.contentHeight <= 0) {
        return;
    }
    const int a = fittedSide(screenScale);
    int w = 0;
    int h = 0;
    fitInto(a, picture.contentWidth, picture.contentHeight, w, h);
    const int side = zo::vekit::nextPowerOfTwo(a);
    PixelRect rect;
    if (w > h) {
        rect.width = side;
        rect.height = std::max(1, roundedSide(static_cast<float>(h) / w * side));
        // Offsets count from the bottom-left; rows from the top.
        const int bottom = roundedSide((side - rect.height) * 0.5f);
        rect.y = side - bottom - rect.height;
    } else {
        rect.height = side;
        rect.width = std::max(1, roundedSide(static_cast<float>(w) / h * side));
        rect.x = roundedSide((side - rect.width) * 0.5f);
    }
    out.side = side;
    allocateSquare(side, out);
    if (!out.pixels.empty()) {
        RgbaScaler::draw(picture, out.pixels.data(), side, side, rect);
    }
}

void CoverArtPicture::renderAtNaturalSize(const RgbaBitmap& picture, CoverArt& out)
{
    int w = picture.contentWidth;
    int h = picture.contentHeight;
    if (w <= 0 || h <= 0) {
        out.side = 0;
        out.pixels.clear();
        return;
    }
    if (std::max(w, h) > kMaxDrawnSide) {
        fitInto(kMaxDrawnSide, w, h, w, h);
    }
    // The buffer follows the longer side, so side and buffer always agree.
    const int side = std::max(w, h);
    const int bufferSide = zo::vekit::nextPowerOfTwo(side);
    const int heightPower = zo::vekit::nextPowerOfTwo(h);
    PixelRect rect;
    rect.y = roundedSide(0.33f * static_cast<float>(bufferSide - heightPower));
    rect.width = w;
    rect.height = h;
    out.side = side;
    allocateSquare(bufferSide, out);
    if (!out.pixels.empty()) {
        RgbaScaler::draw(picture, out.pixels.data(), bufferSide, bufferSide, rect);
    }
}

} // namespace zo::kesk
