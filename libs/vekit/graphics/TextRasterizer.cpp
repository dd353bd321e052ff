/*
 * Turns UTF-8 text into wrapped lines of glyphs and either measures them or paints them into a
 * bitmap. Both entry points go through prepare, which decodes the text and gets a sized face from
 * the process-wide FaceCache, then through metricsOf, layoutLines and visibleLineCount, so they
 * agree on line breaks and line counts. draw renders the glyphs once into a coverage mask and
 * composites that mask for each pass, with a blurred copy beneath where a pass has a shadow.
 * FreeType faces are shared between sizes, so a face must keep its size until the last glyph is
 * loaded.
 */
#include "vekit/graphics/TextRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string_view>

#include "vekit/base/Logger.h"
#include "vekit/graphics/FontLocator.h"
#include "vekit/graphics/Utf8.h"

namespace zo::vekit::graphics {

namespace {

// Horizontal advances (whole pixels) of one face at one size, measured once
// per character for the process: loading a hinted glyph runs the font's
// bytecode, which costs more than everything else in a measurement.
class AdvanceTable {
public:
    AdvanceTable() { std::fill(std::begin(m_ascii), std::end(m_ascii), -1); }

    // The face must already be set to the size this table belongs to, because a character not yet
    // measured is loaded at the face's current size.
    int advance(FT_Face face, char32_t cp)
    {
        if (cp < 128) {
            int& known = m_ascii[cp];
            if (known < 0) {
                known = load(face, cp);
            }
            return known;
        }
        const auto found = m_other.find(cp);
        return found != m_other.end() ? found->second : m_other.emplace(cp, load(face, cp)).first->second;
    }

private:
    static int load(FT_Face face, char32_t cp)
    {
        // A character that fails to load is stored with width 0 and not tried again; draw likewise
        // skips a character it cannot load without moving its pen.
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0) {
            return 0;
        }
        // FreeType advances are in 1/64 pixel: 480 becomes 7 whole pixels. draw moves its pen by
        // the same shift, and the two must stay alike or centred and right-aligned lines would be
        // misplaced.
        return static_cast<int>(face->glyph->advance.x >> 6);
    }

    int m_ascii[128]; // -1 until measured
    std::map<char32_t, int> m_other;
};

// A face set to one size, with that size's advances.
struct SizedFace {
    FT_Face face = nullptr;
    // Points into FaceCache's map, whose nodes do not move when other sizes are added.
    AdvanceTable* advances = nullptr;
};

// The FreeType library and one face per font file, kept for the process.
class FaceCache {
public:
    ~FaceCache()
    {
        // Faces go before the library, since FT_Done_FreeType also destroys faces still open and
        // would leave these handles dangling.
        for (auto& entry : m_faces) {
            FT_Done_Face(entry.second);
        }
        if (m_library != nullptr) {
            FT_Done_FreeType(m_library);
        }
    }

    SizedFace face(const std::string& fontName, float fontSize)
    {
        if (m_library == nullptr && FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            return SizedFace();
        }
        const std::string path = FontLocator::findSystemFont(fontName);
        if (path.empty()) {
            return SizedFace();
        }
        FT_Face face = nullptr;
        auto found = m_faces.find(path);
        if (found != m_faces.end()) {
            face = found->second;
        } else {
            if (FT_New_Face(m_library, path.c_str(), 0, &face) != 0) {
                return SizedFace();
            }
            m_faces.emplace(path, face);
        }
        // At 72 dpi one point is one pixel, so the size is pixels in 1/64 units: 12.5 becomes 800.
        // Sizes below 1, zero and negatives included, count as 1.
        const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(std::max(fontSize, 1.0f) * 64.0f));
        // Set on every call, even for a cached face, because the last user may have left it at
        // another size.
        if (FT_Set_Char_Size(face, size, 0, 72, 72) != 0) {
            return SizedFace();
        }
        return SizedFace { face, &m_advances[std::make_pair(path, size)] };
    }

private:
    FT_Library m_library = nullptr;
    std::map<std::string, FT_Face> m_faces;
    // Per font file and size in 1/64 points.
    std::map<std::pair<std::string, FT_F26Dot6>, AdvanceTable> m_advances;
};

FaceCache& faces()
{
    static FaceCache cache;
    return cache;
}

struct Line {
    std::u32string text;
    int width = 0;
};

// Greedy word wrap: words move whole to the next line; a word wider than
// the line is broken between characters. Characters are measured once per
// face and size and line widths come from running sums, so the time is linear
// in the text (a 10,000-character word included).
std::vector<Line> layoutLines(const SizedFace& face, const std::u32string& text, float maxWidth)
{
    std::vector<Line> lines;
    const int limit = std::max(1, static_cast<int>(std::floor(maxWidth)));
    std::vector<int> before; // before[k]: width of the paragraph's first k characters
    const auto advance = [&face](char32_t cp) { return face.advances->advance(face.face, cp); };
    size_t start = 0;
    // Equality lets empty text and text ending in a newline through with an empty last paragraph,
    // which the test before the final emit turns away.
    while (start <= text.size()) {
        size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos) {
            end = text.size();
        }
        const std::u32string_view paragraph = std::u32string_view(text).substr(start, end - start);
        // With advances 6, 4 and 6 this becomes 0, 6, 10, 16, so characters 1 and 2 together are
        // 16 - 6 = 10 wide.
        before.assign(1, 0);
        before.reserve(paragraph.size() + 1);
        for (char32_t cp : paragraph) {
            before.push_back(before.back() + advance(cp));
        }
        const auto width = [&before](size_t from, size_t to) { return before[to] - before[from]; };
        const auto emit = [&](size_t from, size_t to) {
            lines.push_back(Line { std::u32string(paragraph.substr(from, to - from)), width(from, to) });
        };
        // The line being filled: paragraph[lineStart, lineEnd).
        size_t lineStart = 0;
        size_t lineEnd = 0;
        size_t i = 0;
        bool any = false;
        while (i < paragraph.size()) {
            // Each round takes a run of spaces and the word after it. The spaces count towards the
            // width while the word stays on the line and are dropped when it moves to the next
            // one.
            size_t spaceEnd = i;
            while (spaceEnd < paragraph.size() && paragraph[spaceEnd] == U' ') {
                ++spaceEnd;
            }
            size_t wordEnd = spaceEnd;
            while (wordEnd < paragraph.size() && paragraph[wordEnd] != U' ') {
                ++wordEnd;
            }
            // An empty line takes the word whatever its width; the loop below then cuts it to
            // size.
            if (lineStart == lineEnd || width(lineStart, wordEnd) <= limit) {
                lineEnd = wordEnd;
            } else {
                emit(lineStart, lineEnd);
                lineStart = spaceEnd;
                lineEnd = wordEnd;
            }
            i = wordEnd;
            // A single word wider than the line is broken between characters.
            while (width(lineStart, lineEnd) > limit && lineEnd - lineStart > 1) {
                // Starting at one character guarantees progress even when that character alone
                // exceeds the limit. With a limit of 20 and 6-pixel characters, an 8-character
                // word emits 3, then 3 more, and its last 2 stay on the open line, where the next
                // word may join them.
                size_t fit = lineStart + 1;
                while (fit < lineEnd && width(lineStart, fit + 1) <= limit) {
                    ++fit;
                }
                emit(lineStart, fit);
                lineStart = fit;
            }
            any = true;
        }
        if (any || !paragraph.empty() || end < text.size()) {
            // Writes the line still open. "a\n\nb" gives three lines with an empty one in the
            // middle, while "a\n" gives one, since a final newline opens no further line.
            emit(lineStart, lineEnd);
        }
        start = end + 1;
    }
    return lines;
}

struct Metrics {
    int ascender = 0;
    int lineHeight = 0;
};

Metrics metricsOf(FT_Face face)
{
    Metrics m;
    // Adding 63 before the shift rounds 1/64 pixels up: 912, or 14.25 pixels, gives 15.
    m.ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    m.lineHeight = std::max(1, static_cast<int>((face->size->metrics.height + 63) >> 6));
    return m;
}

// Lines that fit in the height; the first line always counts.
size_t visibleLineCount(size_t lines, int lineHeight, float height)
{
    size_t count = 0;
    while (count < lines && (count == 0 || static_cast<float>((count + 1) * lineHeight) <= height)) {
        ++count;
    }
    return count;
}

// Gaussian blur of a coverage mask, separable, sigma = blur / 2.
std::vector<float> blurred(const std::vector<float>& mask, int width, int height, float blur)
{
    // The lower bound keeps the division by sigma valid when blur is 0. A blur of 4 gives sigma 2,
    // radius 6 and 13 weights.
    const float sigma = std::max(blur * 0.5f, 0.5f);
    const int radius = static_cast<int>(std::ceil(sigma * 3.0f));
    std::vector<float> kernel(static_cast<size_t>(radius) * 2 + 1);
    float sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        const float v = std::exp(-(k * k) / (2.0f * sigma * sigma));
        kernel[static_cast<size_t>(k + radius)] = v;
        sum += v;
    }
    for (float& v : kernel) {
        v /= sum;
    }
    std::vector<float> temp(mask.size(), 0.0f);
    std::vector<float> out(mask.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int sx = x + k;
                // Positions outside the mask count as no coverage, so the blur fades towards the
                // bitmap's edges.
                if (sx >= 0 && sx < width) {
                    acc += mask[static_cast<size_t>(y) * width + sx] * kernel[static_cast<size_t>(k + radius)];
                }
            }
            temp[static_cast<size_t>(y) * width + x] = acc;
        }
    }
    // The second pass blurs the first one's result down the columns, so a pixel costs two runs of
    // the kernel rather than its square.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int sy = y + k;
                if (sy >= 0 && sy < height) {
                    acc += temp[static_cast<size_t>(sy) * width + x] * kernel[static_cast<size_t>(k + radius)];
                }
            }
            out[static_cast<size_t>(y) * width + x] = acc;
        }
    }
    return out;
}

// A colour clamped and premultiplied, as the compositing uses it.
struct Premultiplied {
    explicit Premultiplied(const TextRasterizer::Color& color)
        : a(std::clamp(color.alpha, 0.0f, 1.0f))
        , r(std::clamp(color.red, 0.0f, 1.0f) * a)
        , g(std::clamp(color.green, 0.0f, 1.0f) * a)
        , b(std::clamp(color.blue, 0.0f, 1.0f) * a)
    {
    }
    // a has to be declared first: members are initialised in declaration order, and r, g and b are
    // multiplied by it.
    float a, r, g, b;
};

// Source-over of a colour at coverage m onto one premultiplied float pixel.
inline void blend(float* p, float m, const Premultiplied& c)
{
    // White at alpha 0.5 and full coverage over opaque black gives inverse 0.5, colour 0.5 and
    // alpha 0.5 + 0.5 = 1.
    const float inverse = 1.0f - c.a * m;
    p[0] = c.r * m + p[0] * inverse;
    p[1] = c.g * m + p[1] * inverse;
    p[2] = c.b * m + p[2] * inverse;
    p[3] = c.a * m + p[3] * inverse;
}

// Source-over of a colour through a coverage mask onto premultiplied floats.
void composite(std::vector<float>& dest, const std::vector<float>& mask, const TextRasterizer::Color& color)
{
    const Premultiplied c(color);
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] > 0.0f) {
            blend(&dest[i * 4], mask[i], c);
        }
    }
}

// A premultiplied channel in [0, 1] to its rounded byte.
inline uint8_t unitToByte(float value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The passes without a shadow change only the pixels under the glyphs: those
// are composited where they lie, the same arithmetic as composite, without a
// float copy of the whole bitmap (most of a label's texture is empty).
void compositeGlyphsOnly(
    RgbaBitmap& target, const std::vector<float>& coverage, const TextRasterizer::Color& color, size_t passCount)
{
    const Premultiplied c(color);
    for (size_t i = 0; i < coverage.size(); ++i) {
        if (coverage[i] <= 0.0f) {
            continue;
        }
        uint8_t* pixel = &target.pixels[i * 4];
        float p[4] = { pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f, pixel[3] / 255.0f };
        for (size_t pass = 0; pass < passCount; ++pass) {
            blend(p, coverage[i], c);
        }
        for (int k = 0; k < 4; ++k) {
            pixel[k] = unitToByte(p[k]);
        }
    }
}

bool prepare(
    const std::string& utf8Text, const std::string& fontName, float fontSize, std::u32string& text, SizedFace& face)
{
    if (!decodeUtf8(utf8Text, text)) {
        zo::logger::Logger::instance().logf("Text: not UTF-8, nothing drawn\n");
        return false;
    }
    face = faces().face(fontName, fontSize);
    if (face.face == nullptr) {
        zo::logger::Logger::instance().logf("Text: unknown font %s\n", fontName.c_str());
        return false;
    }
    return true;
}

} // namespace

bool TextRasterizer::measure(const std::string& utf8Text, const std::string& fontName, float fontSize, float areaWidth,
    float areaHeight, float& width, float& height)
{
    width = height = 0;
    std::u32string text;
    SizedFace face;
    if (!prepare(utf8Text, fontName, fontSize, text, face)) {
        return false;
    }
    // Tested after prepare, so empty text in an unknown font still reports failure.
    if (text.empty()) {
        return true;
    }
    const Metrics metrics = metricsOf(face.face);
    const std::vector<Line> lines = layoutLines(face, text, areaWidth);
    const size_t visible = visibleLineCount(lines.size(), metrics.lineHeight, areaHeight);
    for (size_t i = 0; i < visible; ++i) {
        width = std::max(width, static_cast<float>(lines[i].width));
    }
    // The first line counts even if it does not fit, so one 18-pixel line in an area 10 high
    // reports 10.
    height = std::min(static_cast<float>(visible * metrics.lineHeight), std::max(areaHeight, 0.0f));
    return true;
}

bool TextRasterizer::draw(RgbaBitmap& target, const std::string& utf8Text, const std::string& fontName, float fontSize,
    const Rect& rect, Alignment alignment, const Color& color, const std::vector<Pass>& passes)
{
    std::u32string text;
    SizedFace face;
    if (!prepare(utf8Text, fontName, fontSize, text, face)) {
        return false;
    }
    if (target.isEmpty() || text.empty()) {
        return true;
    }
    const int width = target.width;
    const int height = target.height;
    const Metrics metrics = metricsOf(face.face);
    const std::vector<Line> lines = layoutLines(face, text, rect.width);
    const size_t visible = visibleLineCount(lines.size(), metrics.lineHeight, rect.height);

    // One value per storage pixel, in the same order as target.pixels, because both compositing
    // paths index the two together.
    std::vector<float> coverage(static_cast<size_t>(width) * height, 0.0f);
    for (size_t li = 0; li < visible; ++li) {
        const Line& line = lines[li];
        float offset = 0;
        if (alignment == Alignment::kCenter) {
            // Can be negative, as when a single character is wider than the rectangle; the line
            // then sticks out, since clipping is to the bitmap and not to the rectangle.
            offset = (rect.width - line.width) * 0.5f;
        } else if (alignment == Alignment::kRight) {
            offset = rect.width - line.width;
        }
        int pen = static_cast<int>(std::lround(rect.x + offset));
        const int baseline
            = static_cast<int>(std::lround(rect.y)) + metrics.ascender + static_cast<int>(li) * metrics.lineHeight;
        for (char32_t cp : line.text) {
            if (FT_Load_Char(face.face, cp, FT_LOAD_RENDER) != 0) {
                continue;
            }
            const FT_GlyphSlot slot = face.face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                for (unsigned r = 0; r < bitmap.rows; ++r) {
                    // bitmap_top counts upwards from the baseline to the glyph's top row while y
                    // grows downwards, hence the subtraction.
                    const long y = static_cast<long>(baseline) - slot->bitmap_top + static_cast<long>(r);
                    if (y < 0 || y >= height) {
                        continue;
                    }
                    const unsigned char* src = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
                    for (unsigned k = 0; k < bitmap.width; ++k) {
                        const long x = static_cast<long>(pen) + slot->bitmap_left + static_cast<long>(k);
                        if (x < 0 || x >= width) {
                            continue;
                        }
                        float& c = coverage[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
                        // The larger value wins where neighbouring glyphs overlap, so coverage
                        // stays within 1.
                        c = std::max(c, src[k] / 255.0f);
                    }
                }
            }
            pen += static_cast<int>(slot->advance.x >> 6);
        }
    }

    if (std::none_of(passes.begin(), passes.end(), [](const Pass& pass) { return pass.hasShadow; })) {
        compositeGlyphsOnly(target, coverage, color, passes.size());
        return true;
    }
    // A shadow reaches pixels with no glyph over them, so the whole bitmap is taken to float here.
    std::vector<float> dest(target.pixels.size());
    for (size_t i = 0; i < dest.size(); ++i) {
        dest[i] = target.pixels[i] / 255.0f;
    }
    std::map<std::pair<float, float>, std::vector<float>> shadows;
    for (const Pass& pass : passes) {
        if (pass.hasShadow) {
            // The blurred mask depends only on the blur radius, so passes that differ just in
            // shadow colour reuse it; the second half of the key is constant.
            const auto key = std::make_pair(pass.shadowBlur, 0.0f);
            auto found = shadows.find(key);
            if (found == shadows.end()) {
                found = shadows.emplace(key, blurred(coverage, width, height, pass.shadowBlur)).first;
            }
            composite(dest, found->second, pass.shadowColor);
        }
        composite(dest, coverage, color);
    }
    for (size_t i = 0; i < dest.size(); ++i) {
        target.pixels[i] = unitToByte(dest[i]);
    }
    return true;
}

} // namespace zo::vekit::graphics
