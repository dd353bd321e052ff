#include "CoverArtTestPictures.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/ScratchFolder.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/graphics/PngWriter.h"

namespace cover_art_test {

namespace {

uint32_t crc32Of(const uint8_t* bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

} // namespace

std::vector<uint8_t> pngBytes(int width, int height, Rgba colour)
{
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rows.size(); i += 4) {
        rows[i] = colour.r;
        rows[i + 1] = colour.g;
        rows[i + 2] = colour.b;
        rows[i + 3] = colour.a;
    }
    testing_support::ScratchFolder folder;
    const std::string path = folder / "picture.png";
    if (!zo::vekit::graphics::PngWriter::writeRgba(path, rows.data(), width, height, static_cast<long>(width) * 4)) {
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> withDeclaredSize(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    // Signature (8), IHDR length (4) and type (4), then width and height;
    // the checksum covers the type and the 13 data bytes.
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    putBigEndian(png, 29, crc32Of(png.data() + 12, 17));
    return png;
}

zo::vekit::graphics::RgbaBitmap opaqueBitmap(int width, int height, Rgba colour)
{
    zo::vekit::graphics::RgbaBitmap bitmap;
    bitmap.allocate(zo::vekit::nextPowerOfTwo(width), zo::vekit::nextPowerOfTwo(height));
    bitmap.contentWidth = width;
    bitmap.contentHeight = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bitmap.pixels.data() + (static_cast<size_t>(y) * bitmap.width + x) * 4;
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = 255;
        }
    }
    return bitmap;
}

const uint8_t* pixelAt(const std::vector<uint8_t>& square, int side, int x, int y)
{
    return square.data() + (static_cast<size_t>(y) * side + x) * 4;
}

Bounds drawnBounds(const std::vector<uint8_t>& square, int side)
{
    Bounds bounds;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (pixelAt(square, side, x, y)[3] == 0) {
                continue;
            }
            if (bounds.left < 0) {
                bounds = { x, y, x, y };
            }
            bounds.left = std::min(bounds.left, x);
            bounds.right = std::max(bounds.right, x);
            bounds.top = std::min(bounds.top, y);
            bounds.bottom = std::max(bounds.bottom, y);
        }
    }
    return bounds;
}

} // namespace cover_art_test
