#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zo::vekit::graphics {

// Draws one glyph of a font file, such as a picture of an icon font, as
// coverage: the glyph is rendered at an em size in pixels and its inked box
// centred in a box of the given size. Rows run from top to bottom.
class GlyphRasterizer {
public:
    struct Result {
        std::vector<uint8_t> coverage; // width x height bytes, 0 (clear) .. 255 (inked)
        std::string error; // why nothing was drawn; empty on success
    };

    static Result draw(const std::string& fontPath, char32_t codePoint, int emPixels, int width, int height);
};

} // namespace zo::vekit::graphics
