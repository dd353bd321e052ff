/*
 * Tests decoding UTF-8, finding font files by name, and measuring and drawing text into RGBA
 * bitmaps. Drawing starts from a fresh canvas and is judged mainly by its alpha bytes: the first
 * and last inked column and the number of inked rows, compared with ranges rather than with stored
 * images. Measured widths are checked against that same ink, which ties measuring to drawing. The
 * font configuration is shared by the whole process, so a test that changes it must put it back
 * before it can return early. The expected file names and widths rest on the DejaVu fonts being
 * installed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <random>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "vekit/graphics/FontLocator.h"
#include "vekit/graphics/TextRasterizer.h"
#include "vekit/graphics/Utf8.h"

using zo::vekit::graphics::FontLocator;
using zo::vekit::graphics::RgbaBitmap;
using zo::vekit::graphics::TextRasterizer;

namespace {

// Columns [first, last] holding any ink, or (-1, -1).
std::pair<int, int> inkColumns(const RgbaBitmap& bitmap)
{
    // The scan goes column by column, so the first hit fixes the left edge and later hits move the
    // right one.
    int first = -1;
    int last = -1;
    for (int x = 0; x < bitmap.width; ++x) {
        for (int y = 0; y < bitmap.height; ++y) {
            // Pixels are four bytes in row order with alpha last: at width 4, the pixel x 2, y 1
            // has its alpha at (1 * 4 + 2) * 4 + 3 = 27. The cast makes the product size_t before
            // it can overflow an int.
            if (bitmap.pixels[(static_cast<size_t>(y) * bitmap.width + x) * 4 + 3] > 0) {
                first = first < 0 ? x : first;
                last = x;
                // Leaves the inner loop only; one inked pixel settles the column, and the next
                // column still has to be looked at.
                break;
            }
        }
    }
    return { first, last };
}

// Counts rows that hold ink, not the distance from the first to the last, so the blank rows
// between lines of text add nothing.
int inkRows(const RgbaBitmap& bitmap)
{
    int rows = 0;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixels[(static_cast<size_t>(y) * bitmap.width + x) * 4 + 3] > 0) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// The tests rely on a new canvas having alpha 0 throughout: ink is any alpha above 0, and a
// refused draw is recognised by finding none.
RgbaBitmap canvas(int width, int height)
{
    RgbaBitmap bitmap;
    bitmap.allocate(width, height);
    return bitmap;
}

} // namespace

TEST(Utf8, DecodesWellFormedTextAndRefusesTheRest)
{
    struct Case {
        std::string bytes;
        bool valid;
        std::u32string expected;
    } cases[] = {
        { "abc", true, U"abc" },
        { "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x8E\xA7", true, U"\u00E9\u2026\U0001F3A7" },
        { "", true, U"" },
        { "\xC0\x80", false, U"" }, // overlong
        { "\xED\xA0\x80", false, U"" }, // surrogate
        { "\xE2\x82", false, U"" }, // cut short
        { "\xF4\x90\x80\x80", false, U"" }, // above U+10FFFF
        { "a\x80", false, U"" }, // stray continuation
        { "\xFF", false, U"" },
    };
    for (const Case& c : cases) {
        // The old content must be gone afterwards in the refused cases too, so a caller that
        // ignores the result sees empty text, not a stale or half-decoded one. "a\x80" shows it:
        // the valid "a" is not kept.
        std::u32string out = U"old";
        EXPECT_EQ(zo::vekit::graphics::decodeUtf8(c.bytes, out), c.valid) << c.bytes;
        EXPECT_EQ(out, c.expected);
    }
}

TEST(FontLocator, SystemNamesResolveThroughTheProjectConfiguration)
{
    const std::string helvetica = FontLocator::findSystemFont("Helvetica");
    // Searches for the file name within the path, so the test does not depend on the directory the
    // fonts are in.
    EXPECT_NE(helvetica.find("DejaVuSans.ttf"), std::string::npos) << helvetica;
    const std::string bold = FontLocator::findSystemFont("Helvetica-Bold");
    EXPECT_NE(bold.find("DejaVuSans-Bold.ttf"), std::string::npos) << bold;
    // An unknown name gives an empty path instead of some substitute font, which is how callers
    // can tell that there is no such font.
    EXPECT_EQ(FontLocator::findSystemFont("No Such Font Anywhere"), "");
    EXPECT_EQ(FontLocator::findSystemFont(""), "");
}

// Font lookups and glyph widths are kept for the process; a new
// configuration must be asked afresh, and every face and size keeps widths
// of its own.
TEST(FontLocator, AnotherConfigurationMapsTheNameAfresh)
{
    testing_support::ScratchFolder folder;
    // The rule adds DejaVu Sans Mono to a request for Helvetica, so the same name leads to another
    // file than under the project's configuration.
    const std::string monospaced = folder.write("mono.conf",
        "<?xml version=\"1.0\"?>\n<fontconfig>\n"
        "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
        "  <match target=\"pattern\"><test name=\"family\"><string>Helvetica</string></test>"
        "<edit name=\"family\" mode=\"append\" binding=\"strong\"><string>DejaVu Sans Mono</string></edit>"
        "</match>\n</fontconfig>\n");
    float proportional = 0;
    float fixed = 0;
    float h = 0;
    // Looking up and measuring before the switch puts results for this name and size in place.
    // Without them the later calls would have nothing stale to reuse, and the test would prove
    // nothing.
    ASSERT_NE(FontLocator::findSystemFont("Helvetica").find("DejaVuSans.ttf"), std::string::npos);
    ASSERT_TRUE(TextRasterizer::measure("iiiiiiii", "Helvetica", 16, 1000, 100, proportional, h));

    FontLocator::setConfigFile(monospaced);
    const std::string mono = FontLocator::findSystemFont("Helvetica");
    const bool measured = TextRasterizer::measure("iiiiiiii", "Helvetica", 16, 1000, 100, fixed, h);
    // Restored before anything is checked: a failing ASSERT returns from the test at once and
    // would leave the tests that follow on the monospaced configuration.
    FontLocator::setConfigFile("");
    EXPECT_NE(mono.find("DejaVuSansMono.ttf"), std::string::npos) << mono;
    ASSERT_TRUE(measured);
    EXPECT_GT(fixed, proportional * 1.5f); // a monospaced i is far wider

    float again = 0;
    EXPECT_NE(FontLocator::findSystemFont("Helvetica").find("DejaVuSans.ttf"), std::string::npos);
    ASSERT_TRUE(TextRasterizer::measure("iiiiiiii", "Helvetica", 16, 1000, 100, again, h));
    // Exact equality is meant: the same file, size and text must add up to the same float, with no
    // width left over from the monospaced face.
    EXPECT_EQ(again, proportional);
}

TEST(TextRasterizer, WidthsFollowFontAndSizeAcrossMeasurements)
{
    // Mixes characters of one, two and three UTF-8 bytes, so widths are needed for more than
    // ASCII.
    const std::string text = "Kaleidoskop \u00DCber Caf\u00E9 \u2026";
    struct Case {
        const char* font;
        float size;
        float width = 0;
    } cases[] = { { "Helvetica", 16 }, { "Helvetica", 32 }, { "Helvetica-Bold", 16 }, { "Helvetica", 16.6f } };
    // Taken by reference because the measured width is stored in the case and compared with the
    // others below.
    for (Case& c : cases) {
        float h = 0;
        ASSERT_TRUE(TextRasterizer::measure(text, c.font, c.size, 2000, 200, c.width, h)) << c.font << c.size;
    }
    // Glyph widths need not scale exactly with the size, so a tenth of the smaller width is
    // allowed: 160 pixels at size 16 accepts 304 to 336 at size 32.
    EXPECT_NEAR(cases[1].width, cases[0].width * 2, cases[0].width * 0.1f);
    EXPECT_GT(cases[2].width, cases[0].width);
    EXPECT_GT(cases[3].width, cases[0].width); // a fractional size has widths of its own

    // Measuring is the same whether the characters are new or known, and
    // matches the ink that drawing lays down.
    for (const Case& c : cases) {
        float width = 0;
        float h = 0;
        ASSERT_TRUE(TextRasterizer::measure(text, c.font, c.size, 2000, 200, width, h));
        EXPECT_EQ(width, c.width) << c.font << c.size;
    }
    RgbaBitmap bitmap = canvas(400, 40);
    ASSERT_TRUE(TextRasterizer::draw(bitmap, text, "Helvetica", 16, { 0, 0, 400, 40 }, TextRasterizer::Alignment::kLeft,
        { 1, 1, 1, 1 }, { TextRasterizer::Pass() }));
    // The text starts at x 0 on one line, so its last inked column lies near the measured width.
    // The 3 pixels allow for the last glyph's ink ending a little before or after its advance.
    EXPECT_NEAR(static_cast<float>(inkColumns(bitmap).second), cases[0].width, 3.0f);
}

TEST(TextRasterizer, AlignsWithinTheRectangle)
{
    struct Case {
        TextRasterizer::Alignment alignment;
        // Bounds for the first and last inked column. The centred ones mirror each other about x
        // 128: 120 and 136 are 8 away, 60 and 196 are 68 away. A text shifted to one side
        // therefore breaks one of them.
        int minFirst, maxFirst, minLast, maxLast;
    } cases[] = {
        { TextRasterizer::Alignment::kLeft, 0, 3, 20, 120 },
        { TextRasterizer::Alignment::kRight, 130, 236, 250, 255 },
        { TextRasterizer::Alignment::kCenter, 60, 120, 136, 196 },
    };
    for (const Case& c : cases) {
        RgbaBitmap bitmap = canvas(256, 32);
        ASSERT_TRUE(TextRasterizer::draw(bitmap, "Deck A", "Helvetica", 24, { 0, 0, 256, 32 }, c.alignment,
            { 1, 1, 1, 1 }, { TextRasterizer::Pass() }));
        const auto [first, last] = inkColumns(bitmap);
        EXPECT_GE(first, c.minFirst);
        EXPECT_LE(first, c.maxFirst);
        EXPECT_GE(last, c.minLast);
        EXPECT_LE(last, c.maxLast);
    }
}

TEST(TextRasterizer, ColourIsPremultipliedAndGlowSpreadsBeyondTheGlyphs)
{
    RgbaBitmap plain = canvas(128, 64);
    ASSERT_TRUE(TextRasterizer::draw(plain, "I", "Helvetica", 40, { 40, 10, 80, 50 }, TextRasterizer::Alignment::kLeft,
        { 1, 0, 0, 0.5f }, { TextRasterizer::Pass() }));
    int maxAlpha = 0;
    for (size_t i = 0; i < plain.pixels.size(); i += 4) {
        // A premultiplied red cannot exceed its alpha, on soft glyph edges as well; an
        // unmultiplied red of 255 over alpha 128 would fail here.
        EXPECT_LE(plain.pixels[i], plain.pixels[i + 3]);
        EXPECT_EQ(plain.pixels[i + 1], 0);
        maxAlpha = std::max<int>(maxAlpha, plain.pixels[i + 3]);
    }
    // Where the stem covers a pixel fully, alpha is the colour's own: 0.5 * 255 = 127.5, hence 128
    // with 1 of slack for rounding.
    EXPECT_NEAR(maxAlpha, 128, 1);

    TextRasterizer::Pass wide;
    wide.hasShadow = true;
    wide.shadowBlur = 24;
    wide.shadowColor = { 1, 0, 0, 1 };
    // Same text, rectangle and colour as the plain bitmap, so any extra width comes from the
    // shadow. The rectangle starts at x 40, which leaves the glow room on the left.
    RgbaBitmap glowing = canvas(128, 64);
    ASSERT_TRUE(TextRasterizer::draw(glowing, "I", "Helvetica", 40, { 40, 10, 80, 50 },
        TextRasterizer::Alignment::kLeft, { 1, 0, 0, 0.5f }, { wide, wide }));
    const auto [plainFirst, plainLast] = inkColumns(plain);
    const auto [glowFirst, glowLast] = inkColumns(glowing);
    EXPECT_LT(glowFirst, plainFirst - 5);
    EXPECT_GT(glowLast, plainLast + 5);
}

// Text without a shadow is composited only under its glyphs; the result is
// the same, byte for byte, as compositing the whole bitmap, as a pass with
// a fully transparent shadow still does, also over pixels already drawn.
TEST(TextRasterizer, TextWithoutShadowDrawsAsTheWholeBitmapsCompositing)
{
    // Has a shadow to composite but no visible one, so it adds nothing to the pixels while still
    // taking the route over the whole bitmap.
    TextRasterizer::Pass invisibleShadow;
    invisibleShadow.hasShadow = true;
    invisibleShadow.shadowBlur = 2;
    invisibleShadow.shadowColor = { 0, 0, 0, 0 };
    // The last colour has red above 1 and green below 0, so both routes must also agree on how
    // they handle values out of range.
    const TextRasterizer::Color colours[] = { { 1, 1, 1, 1 }, { 0.2f, 0.7f, 1, 0.6f }, { 1.4f, -0.2f, 0.5f, 0.9f } };
    for (const bool background : { false, true }) {
        for (const TextRasterizer::Color& colour : colours) {
            SCOPED_TRACE(testing::Message() << "background " << background << ", alpha " << colour.alpha);
            RgbaBitmap glyphsOnly = canvas(128, 32);
            if (background) {
                // A repeatable pattern of values from 0 to 96; the first pixel is 0, 7, 14, 21.
                for (size_t i = 0; i < glyphsOnly.pixels.size(); ++i)
                    glyphsOnly.pixels[i] = static_cast<uint8_t>(i * 7 % 97); // alpha above the colours
            }
            // Copied after the background is filled, so both draws start from identical bytes.
            RgbaBitmap whole = glyphsOnly;
            const RgbaBitmap before = glyphsOnly;
            ASSERT_TRUE(TextRasterizer::draw(glyphsOnly, "Deck A \u00C9", "Helvetica", 20, { 2, 2, 120, 28 },
                TextRasterizer::Alignment::kLeft, colour, { TextRasterizer::Pass(), TextRasterizer::Pass() }));
            ASSERT_TRUE(TextRasterizer::draw(whole, "Deck A \u00C9", "Helvetica", 20, { 2, 2, 120, 28 },
                TextRasterizer::Alignment::kLeft, colour, { TextRasterizer::Pass(), invisibleShadow }));
            // Without this check the comparison below would also pass if neither call had drawn
            // anything.
            EXPECT_NE(glyphsOnly.pixels, before.pixels) << "nothing drawn";
            EXPECT_EQ(glyphsOnly.pixels, whole.pixels);
        }
    }
}

TEST(TextRasterizer, WrapsWordsAndMeasuresTheBox)
{
    float width = 0;
    float height = 0;
    ASSERT_TRUE(TextRasterizer::measure("one two three four five six", "Helvetica", 16, 100, 200, width, height));
    EXPECT_LE(width, 100);
    EXPECT_GT(width, 30);
    // More than twice the font size means that the text went onto further lines; the single line
    // measured below has to stay under the same 32 pixels.
    EXPECT_GT(height, 16 * 2);

    float lineWidth = 0;
    float lineHeight = 0;
    ASSERT_TRUE(TextRasterizer::measure("one two", "Helvetica", 16, 1000, 200, lineWidth, lineHeight));
    EXPECT_LT(lineHeight, 16 * 2);

    RgbaBitmap bitmap = canvas(128, 128);
    ASSERT_TRUE(TextRasterizer::draw(bitmap, "one two three four five six", "Helvetica", 16, { 0, 0, 100, 128 },
        TextRasterizer::Alignment::kLeft, { 1, 1, 1, 1 }, { TextRasterizer::Pass() }));
    // Blank rows are not counted, so over 32 rows of ink must come from several lines of glyphs
    // and not from their spacing.
    EXPECT_GT(inkRows(bitmap), 16 * 2);
    EXPECT_LT(inkColumns(bitmap).second, 100);
}

// One word far wider than the line is broken between characters, in time
// linear in its length: well within a frame for 10,000 characters.
TEST(TextRasterizer, BreaksOneLongWordInLinearTime)
{
    std::string word;
    for (int i = 0; i < 10000; ++i) {
        // 7 and 26 share no factor, so the word runs through all 26 letters (a, h, o, v, c and so
        // on) before repeating, and holds no space to break at.
        word += static_cast<char>('a' + (i * 7) % 26);
    }
    // The fastest of a few runs, less that of one character: the layout
    // alone, without finding the font.
    float lineWidth = 0;
    float lineHeight = 0;
    float width = 0;
    float height = 0;
    using Clock = std::chrono::steady_clock;
    Clock::duration shortest = Clock::duration::max();
    // Starts at the maximum like the other one, since it too keeps a minimum: the fastest run of
    // the long word.
    Clock::duration longest = Clock::duration::max();
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        // The height limit of 1e9 keeps the box from cutting the layout short, so the long word is
        // laid out in full.
        ASSERT_TRUE(TextRasterizer::measure("a", "Helvetica", 16, 100, 1e9f, lineWidth, lineHeight));
        shortest = std::min(shortest, Clock::now() - start);
        start = Clock::now();
        ASSERT_TRUE(TextRasterizer::measure(word, "Helvetica", 16, 100, 1e9f, width, height));
        longest = std::min(longest, Clock::now() - start);
    }
    // Quadratic breaking took 10 s; 100 ms leaves room for a loaded machine
    // (a parallel build made the linear one take 25 ms).
    EXPECT_LT(longest - shortest, std::chrono::milliseconds(100));
    EXPECT_LE(width, 100);
    // A line is filled until the next character no longer fits, so the widest line must come close
    // to the limit of 100.
    EXPECT_GT(width, 80);
    // About ten characters a line: at least 500 lines.
    EXPECT_GT(height, 500 * lineHeight);

    // The same word now goes into a box of 128 rows, far fewer than its lines need, and must still
    // keep to the box's width.
    RgbaBitmap bitmap = canvas(128, 128);
    ASSERT_TRUE(TextRasterizer::draw(bitmap, word, "Helvetica", 16, { 0, 0, 100, 128 },
        TextRasterizer::Alignment::kLeft, { 1, 1, 1, 1 }, { TextRasterizer::Pass() }));
    EXPECT_LT(inkColumns(bitmap).second, 100);
}

TEST(TextRasterizer, BadTextOrFontDrawsNothing)
{
    // Both refused calls share one bitmap, so ink left by either of them shows in the check at the
    // end.
    RgbaBitmap bitmap = canvas(64, 16);
    EXPECT_FALSE(TextRasterizer::draw(bitmap, "bad \xC0\x80", "Helvetica", 12, { 0, 0, 64, 16 },
        TextRasterizer::Alignment::kLeft, { 1, 1, 1, 1 }, { TextRasterizer::Pass() }));
    EXPECT_FALSE(TextRasterizer::draw(bitmap, "ok", "No Such Font Anywhere", 12, { 0, 0, 64, 16 },
        TextRasterizer::Alignment::kLeft, { 1, 1, 1, 1 }, { TextRasterizer::Pass() }));
    EXPECT_EQ(inkColumns(bitmap).first, -1);
    // Starts at 1 so that the 0 expected below proves that a failed measurement writes the width.
    float w = 1, h = 1;
    EXPECT_FALSE(TextRasterizer::measure("\xFF", "Helvetica", 12, 64, 16, w, h));
    EXPECT_EQ(w, 0);
}

TEST(TextRasterizer, RandomBytesAndOverhangingGlyphsStayInsideTheBitmap)
{
    // Under ASan any write outside the bitmap fails the test.
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        std::string text;
        // Lengths run from 0 to 39, so empty text can come up as well.
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            text.push_back(static_cast<char>(random() % 256));
        }
        if (round % 3 == 0) {
            // Random bytes are rarely valid UTF-8 and would mostly be refused, so every third
            // round uses valid text with a tab, a control character and characters of up to four
            // bytes to reach the drawing itself.
            text = "\xC6\x92jy\xE2\x80\xA6 \t\x01\xF0\x9F\x8E\xA7 W\xC3\x85";
        }
        RgbaBitmap bitmap = canvas(16, 8);
        // Cast to int before subtracting, as the generator's values are unsigned and 5 - 20 would
        // wrap. x runs from -20 to 19 and y from -10 to 9, so the 30 x 30 box overhangs the 16 x 8
        // bitmap on varying sides or starts beyond it.
        const float x = static_cast<float>(static_cast<int>(random() % 40) - 20);
        const float y = static_cast<float>(static_cast<int>(random() % 20) - 10);
        // The result is ignored because both refusing and drawing are fine here; what counts is
        // where the call writes.
        TextRasterizer::draw(bitmap, text, "Helvetica", 14, { x, y, 30, 30 }, TextRasterizer::Alignment::kCenter,
            { 1, 1, 1, 1 }, { TextRasterizer::Pass() });
        ASSERT_EQ(bitmap.pixels.size(), 16u * 8u * 4u);
    }
}
