#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zo::vekit::graphics {

// A decoded image as the toolkit's textures take it: 8-bit RGBA with the
// colour premultiplied by alpha, rows from top to bottom. The storage is
// width x height pixels (powers of two unless a decoder was asked for the
// image's own size); the image itself occupies the top-left contentWidth x
// contentHeight pixels, the rest is transparent.
struct RgbaBitmap {
    // The most storage pixels a decoder hands out (64 MB): a 4096 x 4096
    // square, the largest cover art kept and far above any toolkit picture.
    // Decoders refuse a larger image from its header, before allocating.
    static constexpr std::size_t kMaxPixels = std::size_t(4096) * 4096;

    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    int contentWidth = 0;
    int contentHeight = 0;

    bool isEmpty() const { return pixels.empty(); }
    // Clears and sizes the storage to width x height transparent pixels.
    // False (and an empty bitmap) when a side is not positive or the byte
    // count does not fit in size_t.
    bool allocate(int storageWidth, int storageHeight);
};

} // namespace zo::vekit::graphics
