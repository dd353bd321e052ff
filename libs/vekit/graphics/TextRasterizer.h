#pragma once

#include <string>
#include <vector>

#include "vekit/graphics/RgbaBitmap.h"

namespace zo::vekit::graphics {

// Draws and measures paragraphs of text in an installed font (a system font
// name resolved by FontLocator): word-wrapped to a rectangle, aligned left,
// right or centred, coloured, optionally with a blurred shadow. Sizes are in
// pixels; rectangles have their origin at the top left, y growing down.
//
// Main thread only.
class TextRasterizer {
public:
    enum class Alignment { kLeft, kCenter, kRight };

    struct Color {
        float red = 1, green = 1, blue = 1, alpha = 1;
    };

    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
    };

    // One drawing of the text. A pass with a shadow first lays the text's
    // shape blurred by shadowBlur pixels in shadowColor under the text.
    struct Pass {
        bool hasShadow = false;
        float shadowBlur = 0;
        Color shadowColor;
    };

    // Size of the text's bounding box when wrapped to the area's width, its
    // height at most the area's. False (0 x 0) for an unknown font or text
    // that is not UTF-8.
    static bool measure(const std::string& utf8Text, const std::string& fontName, float fontSize, float areaWidth,
        float areaHeight, float& width, float& height);

    // Draws the text into the premultiplied bitmap, once per pass, each pass
    // composited over what is there. Everything outside the bitmap is
    // clipped. False, with the bitmap unchanged and one log line, for an
    // unknown font or text that is not UTF-8.
    static bool draw(RgbaBitmap& target, const std::string& utf8Text, const std::string& fontName, float fontSize,
        const Rect& rect, Alignment alignment, const Color& color, const std::vector<Pass>& passes);
};

} // namespace zo::vekit::graphics
