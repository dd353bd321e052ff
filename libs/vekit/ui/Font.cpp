/*
 * Measures and rasterises single lines of text with FreeType: a FontLibrary holds the library
 * handle, a Font opens its face with it, and renderText turns UTF-8 into an RGBA bitmap plus the
 * numbers needed to place it. The face has to be opened with openFace and sized with setPixelSize
 * before anything is measured or drawn. All loads share the face's one glyph slot, so values must
 * be read before the next load. FreeType reports lengths in 1/64 pixel, hence the divisions by 64
 * and shifts by 6.
 */
#include "vekit/ui/Font.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "vekit/base/Device.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/graphics/Utf8.h"
#include "vekit/ui/InvalidFontException.h"

namespace zo::vekit {

namespace {

const char* const kGlyphNotLoaded = "Glyph from font could not be loaded!\n";
const char* const kCharacterNotRendered = "Character in font could not be rendered!\n";

} // namespace

struct FontLibrary::Handle {
    FT_Library library = nullptr;
};

FontLibrary::FontLibrary()
    : m_handle(std::make_unique<Handle>())
{
    if (FT_Init_FreeType(&m_handle->library) != 0) {
        throw InvalidFontException("Font renderer could not initialize!\n");
    }
}

FontLibrary::~FontLibrary()
{
    // FreeType closes the faces still open in a library along with it, so each Font has to be
    // destroyed before its library, or it would close its face a second time.
    FT_Done_FreeType(m_handle->library);
}

// The face, once opened, and the library it is opened with.
struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

Font::Font(std::string path, FontLibrary& library)
    : m_path(std::move(path))
    , m_freeType(std::make_unique<Face>())
{
    // Only the raw handle is copied: a Font does not keep its library alive.
    m_freeType->library = library.m_handle->library;
}

Font::~Font()
{
    // Null when no face was opened, which includes a derived constructor whose load threw: the
    // base destructor still runs then.
    if (m_freeType->face != nullptr) {
        FT_Done_Face(m_freeType->face);
    }
}

void Font::openFace(const std::string& file)
{
    // Index 0 picks the first face of a file that holds several. On failure the pointer is reset
    // so that the destructor closes nothing.
    if (FT_New_Face(m_freeType->library, file.c_str(), 0, &m_freeType->face) != 0) {
        m_freeType->face = nullptr;
        throw InvalidFontException("Font could not be loaded!\n");
    }
    m_loaded = true;
}

void Font::setPixelSize(int size)
{
    m_pixelSize = size;
    // Without a face the size is only remembered. openFace does not apply it, so it has to be set
    // again after opening.
    if (m_freeType->face == nullptr) {
        return;
    }
    // The size counts as points, and at 72 dpi a point is one pixel: size 16 at screen scale 2
    // gives resolution 144 and 16 * 144 / 72 = 32 pixels. The height argument 0 means the same as
    // the width.
    const auto resolution = static_cast<FT_UInt>(m_dpi * Device::instance().screenScale());
    FT_Set_Char_Size(m_freeType->face, static_cast<FT_F26Dot6>(size) * 64, 0, resolution, resolution);
}

std::pair<int, int> Font::textWidth(const std::u32string& text)
{
    int width = 0;
    for (char32_t c : text) {
        const FT_UInt index = FT_Get_Char_Index(m_freeType->face, c);
        if (FT_Load_Glyph(m_freeType->face, index, FT_LOAD_NO_BITMAP) != 0) {
            throw InvalidFontException(kGlyphNotLoaded);
        }
        // Each advance is cut to whole pixels before it is added, as in renderText: 650/64 counts
        // as 10.
        width += static_cast<int>(m_freeType->face->glyph->advance.x / 64);
    }
    return { width, nextPowerOfTwo(width) };
}

int Font::maxAscent(const std::u32string& text)
{
    // Starting at 0 keeps text that lies wholly below the baseline from giving a negative ascent.
    FT_Pos ascent = 0;
    for (char32_t c : text) {
        if (FT_Load_Char(m_freeType->face, c, FT_LOAD_NO_BITMAP) != 0) {
            throw InvalidFontException(kCharacterNotRendered);
        }
        ascent = std::max(ascent, m_freeType->face->glyph->metrics.horiBearingY);
    }
    return static_cast<int>(ascent >> 6);
}

int Font::textHeight(const std::u32string& text)
{
    if (text.empty()) {
        return 1;
    }
    int tallest = 0;
    int deepest = 0;
    for (char32_t c : text) {
        const FT_UInt index = FT_Get_Char_Index(m_freeType->face, c);
        if (FT_Load_Glyph(m_freeType->face, index, FT_LOAD_NO_BITMAP) != 0) {
            throw InvalidFontException(kGlyphNotLoaded);
        }
        const int h = static_cast<int>(m_freeType->face->glyph->metrics.height >> 6);
        // The glyph's lower edge relative to the baseline: height 12 with bearing 8 gives -4. With
        // 12 as the tallest, the sum below is 12 + 4 = 16 before rounding.
        const int d = static_cast<int>(m_freeType->face->glyph->metrics.horiBearingY >> 6) - h;
        tallest = std::max(tallest, h);
        deepest = std::min(deepest, d);
    }
    return nextPowerOfTwo(std::max(0, tallest) - std::min(0, deepest));
}

RenderedText Font::renderText(const std::string& utf8Text, std::vector<uint8_t>& out, int maxWidth, int)
{
    std::u32string text;
    if (!zo::vekit::graphics::decodeUtf8(utf8Text, text)) {
        text.clear();
    }
    // Every distinct character is measured once: a long text of few letters
    // costs a handful of glyph loads, not one per character and pass.
    struct Metrics {
        int advance;
        int bearingY;
        int height;
    };
    auto load = [this](char32_t c) {
        if (FT_Load_Glyph(m_freeType->face, FT_Get_Char_Index(m_freeType->face, c), FT_LOAD_NO_BITMAP) != 0) {
            throw InvalidFontException(kGlyphNotLoaded);
        }
        const FT_Glyph_Metrics& m = m_freeType->face->glyph->metrics;
        return Metrics { static_cast<int>(m_freeType->face->glyph->advance.x / 64),
            static_cast<int>(m.horiBearingY >> 6), static_cast<int>(m.height >> 6) };
    };
    // ASCII in a table, the rest in a map.
    std::array<Metrics, 128> ascii;
    // The table above starts uninitialised; an entry may be read only once its flag here is set.
    std::array<bool, 128> asciiKnown {};
    std::unordered_map<char32_t, Metrics> measured;
    // The reference stays valid while more characters are added, because an unordered_map does not
    // move its elements when it rehashes.
    auto metricsOf = [&](char32_t c) -> const Metrics& {
        if (c < 128) {
            if (!asciiKnown[c]) {
                ascii[c] = load(c);
                asciiKnown[c] = true;
            }
            return ascii[c];
        }
        auto found = measured.find(c);
        if (found == measured.end()) {
            found = measured.emplace(c, load(c)).first;
        }
        return found->second;
    };

    int width = 0;
    int ascent = 0;
    int tallest = 0;
    int deepest = 0;
    // Kept per character so that shortening can take widths off the end without measuring again.
    std::vector<int> advances;
    advances.reserve(text.size());
    for (char32_t c : text) {
        const Metrics& m = metricsOf(c);
        advances.push_back(m.advance);
        width += m.advance;
        ascent = std::max(ascent, m.bearingY);
        tallest = std::max(tallest, m.height);
        deepest = std::min(deepest, m.bearingY - m.height);
    }
    const int height = text.empty() ? 1 : nextPowerOfTwo(tallest - deepest);

    // Shortening keeps the longest start of the text that fits together with
    // the ellipsis (at least one character, which then goes without it).
    int drawnWidth = width;
    // With five advances of 10, an ellipsis of 12 and maxWidth 40, the loop goes from 4 characters
    // (40 + 12) over 3 (42) to 2 (32), so two characters and the ellipsis are drawn, 32 wide.
    // Height and ascent still come from the whole text.
    if (width > maxWidth && text.size() > 1) {
        const int ellipsisWidth = metricsOf(U'\u2026').advance;
        size_t kept = text.size() - 1;
        int keptWidth = width - advances.back();
        while (kept > 1 && keptWidth + ellipsisWidth > maxWidth) {
            --kept;
            keptWidth -= advances[kept];
        }
        text.resize(kept);
        drawnWidth = keptWidth;
        if (keptWidth + ellipsisWidth <= maxWidth) {
            text += U'\u2026';
            drawnWidth += ellipsisWidth;
        }
    }
    // The bitmap holds what is drawn, not the whole text.
    const int bitmapWidth = nextPowerOfTwo(drawnWidth);

    // Four bytes per pixel, zeroed so that pixels no glyph reaches stay transparent; what out held
    // before is gone.
    out.assign(static_cast<size_t>(bitmapWidth) * 4 * static_cast<size_t>(height), 0);
    long pen = 0;
    for (char32_t c : text) {
        if (FT_Load_Char(m_freeType->face, c, FT_LOAD_RENDER) != 0) {
            throw InvalidFontException(kCharacterNotRendered);
        }
        const FT_GlyphSlot slot = m_freeType->face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Only 8-bit coverage is copied; other formats would be misread.
        const unsigned rows = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? bitmap.rows : 0;
        for (unsigned r = 0; r < rows; ++r) {
            // Rows above the top or below the bottom, and columns left of 0 or
            // past the row, are dropped rather than wrapped.
            const long y = static_cast<long>(ascent) - slot->bitmap_top + static_cast<long>(r);
            if (y < 0 || y >= height) {
                continue;
            }
            // Rows are found by pitch, not width, since FreeType may pad them.
            const unsigned char* src = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
            for (unsigned k = 0; k < bitmap.width; ++k) {
                const long x = pen + slot->bitmap_left + static_cast<long>(k);
                if (x < 0 || x >= bitmapWidth) {
                    continue;
                }
                uint8_t* pixel = &out[(static_cast<size_t>(y) * bitmapWidth + static_cast<size_t>(x)) * 4];
                // Green and blue stay 0, so a program that mixes between a texel's darkest and
                // brightest component, like kTintedFragment, yields tint times coverage with the
                // coverage as alpha.
                pixel[0] = src[k];
                pixel[3] = src[k];
            }
        }
        pen += slot->advance.x >> 6;
    }
    RenderedText result;
    result.bitmapWidth = static_cast<float>(bitmapWidth);
    result.bitmapHeight = static_cast<float>(height);
    result.textWidth = static_cast<float>(drawnWidth);
    result.ascent = static_cast<float>(ascent);
    result.lineAscent = static_cast<float>(m_freeType->face->size->metrics.ascender >> 6);
    // FreeType gives the descender as negative below the baseline; -256 becomes 4 here.
    result.lineDescent = static_cast<float>(-(m_freeType->face->size->metrics.descender >> 6));
    return result;
}

} // namespace zo::vekit
