/*
 * Renders one glyph with FreeType and copies its grey levels into the middle of a cleared box.
 * Each call opens its own library and face and closes them on return, so calls share nothing but
 * pay for loading the font each time. A step that fails fills in the error text and returns with
 * the coverage still empty.
 */
#include "vekit/graphics/GlyphRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace zo::vekit::graphics {

namespace {

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

} // namespace

GlyphRasterizer::Result GlyphRasterizer::draw(
    const std::string& fontPath, char32_t codePoint, int emPixels, int width, int height)
{
    Result result;
    if (emPixels <= 0 || width <= 0 || height <= 0) {
        result.error = "glyph and box sizes must be above 0";
        return result;
    }
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        result.error = "FreeType did not start";
        return result;
    }
    // Declared before the face, so it is destroyed after it: FT_Done_FreeType also frees the faces
    // still open, and closing a face after that would touch freed memory.
    const std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), fontPath.c_str(), 0, &rawFace) != 0) {
        result.error = "cannot read the font " + fontPath;
        return result;
    }
    const std::unique_ptr<FT_FaceRec_, FaceCloser> face(rawFace);
    const FT_UInt index = FT_Get_Char_Index(face.get(), codePoint);
    // FreeType reserves index 0 for the missing glyph, which would otherwise be drawn as a
    // placeholder box.
    if (index == 0) {
        result.error = "the font " + fontPath + " has no glyph for that code point";
        return result;
    }
    // The order matters: the size must be set before the glyph is loaded, and the glyph loaded
    // before it is rendered. A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(emPixels)) != 0
        || FT_Load_Glyph(face.get(), index, FT_LOAD_DEFAULT) != 0
        || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        result.error = "the glyph cannot be rendered at that size";
        return result;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    result.coverage.assign(static_cast<size_t>(width) * height, 0);
    const int glyphWidth = static_cast<int>(bitmap.width);
    const int glyphHeight = static_cast<int>(bitmap.rows);
    // The inked box goes to the middle; a glyph larger than the box is clipped.
    const int left = (width - glyphWidth) / 2;
    const int top = (height - glyphHeight) / 2;
    for (int row = 0; row < glyphHeight; ++row) {
        const int y = top + row;
        if (y < 0 || y >= height) {
            continue;
        }
        // Rows are pitch bytes apart, which may differ from the glyph's width.
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (int column = 0; column < glyphWidth; ++column) {
            const int x = left + column;
            // With a box 32 wide and a glyph 40 wide, left is -4, so columns 0 to 3 and 36 to 39
            // are skipped. A glyph without ink, such as a space, leaves the coverage all 0 and
            // still counts as success.
            if (x >= 0 && x < width) {
                result.coverage[static_cast<size_t>(y) * width + x] = source[column];
            }
        }
    }
    return result;
}

} // namespace zo::vekit::graphics
