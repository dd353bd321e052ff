#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "vekit/graphics/RgbaBitmap.h"

namespace cover_art_test {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A PNG of width x height pixels of one straight (not premultiplied) colour.
std::vector<uint8_t> pngBytes(int width, int height, Rgba colour = { 200, 100, 50, 255 });
// The same PNG whose header declares another size (its checksum mended),
// as a hostile server might send.
std::vector<uint8_t> withDeclaredSize(std::vector<uint8_t> png, uint32_t width, uint32_t height);
// A decoded opaque picture of one colour, as the decoders hand it out.
zo::vekit::graphics::RgbaBitmap opaqueBitmap(int width, int height, Rgba colour = { 200, 100, 50, 255 });

// The pixel at column x, row y (from the top) of a square RGBA buffer.
const uint8_t* pixelAt(const std::vector<uint8_t>& square, int side, int x, int y);
// The bounds of the opaque-ish (alpha > 0) pixels of a square buffer; all -1 when none.
struct Bounds {
    int left = -1, top = -1, right = -1, bottom = -1; // inclusive
};
Bounds drawnBounds(const std::vector<uint8_t>& square, int side);
inline bool operator==(const Bounds& a, const Bounds& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const Bounds& b)
{
    return out << "columns " << b.left << ".." << b.right << ", rows " << b.top << ".." << b.bottom;
}

} // namespace cover_art_test
