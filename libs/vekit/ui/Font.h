#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zo::vekit {

// What renderText reports, in pixels.
struct RenderedText {
    float bitmapWidth = 0; // power-of-two row length of the bitmap
    float bitmapHeight = 0;
    float textWidth = 0; // sum of the advances of the text drawn (with its ellipsis)
    float ascent = 0; // rows from the top of the bitmap to the baseline
    // The font's line above and below the baseline, the same for every
    // text, so that a label's baseline does not jump with its letters.
    float lineAscent = 0;
    float lineDescent = 0;
};

// The FreeType library the fonts open their faces with. FreeType's own types
// stay in Font.cpp.
class FontLibrary {
public:
    // Throws InvalidFontException "Font renderer could not initialize!\n".
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

private:
    friend class Font;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// One FreeType face at one pixel size, for the simple label: single lines
// laid out with glyph advances (no kerning) and rasterised into RGBA
// bitmaps. FileFont opens a font file, SystemFont an installed font by name.
// Main thread only.
class Font {
public:
    Font(std::string path, FontLibrary& library);
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Opens the face; throws InvalidFontException "Font could not be loaded!\n".
    virtual void load() = 0;

    // Glyphs come out at size x screen scale pixels.
    void setPixelSize(int size);
    int pixelSize() const { return m_pixelSize; }

    // (sum of advances, its power of two).
    std::pair<int, int> textWidth(const std::u32string& text);
    // Largest bearing above the baseline, never below 0; 0 for no text.
    int maxAscent(const std::u32string& text);
    // Power of two of the tallest extent above and below the baseline; 1 for no text.
    int textHeight(const std::u32string& text);

    // Draws the UTF-8 text into out (RGBA rows of the power-of-two width,
    // first row at the top; coverage in red and alpha). A text wider than
    // maxWidth is shortened with "…"; the bitmap is as wide as the text drawn
    // needs. Linear in the text's length. Text that is not UTF-8 draws
    // nothing. Every pixel is clipped to the bitmap.
    RenderedText renderText(const std::string& utf8Text, std::vector<uint8_t>& out, int maxWidth, int maxHeight);

    const std::string& path() const { return m_path; }
    bool isLoaded() const { return m_loaded; }

protected:
    // Opens the face of a font file; throws InvalidFontException "Font could
    // not be loaded!\n".
    void openFace(const std::string& file);

    std::string m_path;
    bool m_loaded = false;
    int32_t m_pixelSize = 16;
    float m_dpi = 72.0f;

private:
    struct Face;
    std::unique_ptr<Face> m_freeType;
};

} // namespace zo::vekit
