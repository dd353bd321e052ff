#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "GLTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/ui/FileFont.h"
#include "vekit/ui/FontRenderer.h"
#include "vekit/ui/InvalidFontException.h"
#include "vekit/ui/SystemFont.h"
#include "vekit/ui/UIResourceItem.h"

using namespace zo::vekit;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A bundle whose common fonts hold DejaVu Sans as "Deck.ttf" and a damaged
// "Broken.ttf".
class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_folder / "common/fonts");
        std::filesystem::copy_file(kDejaVu, m_folder / "common/fonts/Deck.ttf");
        std::ofstream(m_folder / "common/fonts/Broken.ttf") << "this is not a font";
        Bundle::setMain(std::make_shared<Bundle>(String(m_folder.path()), String("test")));
        m_folders = std::make_shared<FileDirectoryMap>(String(m_folder.path()));
    }
    void TearDown() override { Bundle::setMain(nullptr); }

    std::shared_ptr<Font> font(const char* name, float size)
    {
        UIResourceItem item;
        item.font = name;
        item.fontSize = size;
        return m_renderer.getFont(item, m_folders);
    }

    testing_support::ScratchFolder m_folder;
    std::shared_ptr<FileDirectoryMap> m_folders;
    FontRenderer m_renderer { true };
};

int lastInkColumn(const std::vector<uint8_t>& bitmap, int width)
{
    int last = -1;
    for (size_t i = 0; i < bitmap.size(); i += 4) {
        if (bitmap[i + 3] > 0) {
            last = std::max(last, static_cast<int>((i / 4) % static_cast<size_t>(width)));
        }
    }
    return last;
}

} // namespace

TEST_F(FontTest, FontsAreCachedPerNameAndWholePixelSize)
{
    auto a = font("Helvetica", 14.7f);
    auto b = font("Helvetica", 14.2f);
    auto c = font("Helvetica", 15.0f);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->pixelSize(), 14);
    EXPECT_NE(dynamic_cast<SystemFont*>(a.get()), nullptr);
    auto file = font("Deck.ttf", 12);
    EXPECT_NE(dynamic_cast<FileFont*>(file.get()), nullptr);
    EXPECT_EQ(m_renderer.cachedFontCount(), 3u);
}

TEST_F(FontTest, UnknownOrDamagedFontsThrowAndAreNotCached)
{
    try {
        font("Helvetica.TTF", 12); // upper case: a system font name, and no such font
        FAIL() << "no exception";
    } catch (const InvalidFontException& e) {
        EXPECT_STREQ(e.what(), "Font could not be loaded!\n");
    }
    EXPECT_THROW(font("Broken.ttf", 12), InvalidFontException);
    EXPECT_THROW(font("Missing.otf", 12), std::runtime_error);
    EXPECT_EQ(m_renderer.cachedFontCount(), 0u);
}

TEST_F(FontTest, EmptyAndInvalidTextRenderOneTransparentPixel)
{
    auto f = font("Helvetica", 16);
    for (const char* text : { "", "\xC3\x28 broken", "\xFF" }) {
        std::vector<uint8_t> bitmap(99, 7);
        const RenderedText result = f->renderText(text, bitmap, 100, 20);
        EXPECT_EQ(bitmap, std::vector<uint8_t>(4, 0));
        EXPECT_EQ(result.bitmapWidth, 1);
        EXPECT_EQ(result.bitmapHeight, 1);
        EXPECT_EQ(result.textWidth, 0);
        EXPECT_EQ(result.ascent, 0);
    }
}

// A shortened text reports the width it was drawn at and gets a bitmap of
// that width, so the label can place it (the whole text's width would put a
// right-aligned label wholly left of its box).
TEST_F(FontTest, WideTextIsShortenedAndReportsTheWidthDrawn)
{
    auto f = font("Helvetica", 16);
    const std::string text = "Deck A 128";
    std::vector<uint8_t> full;
    const RenderedText whole = f->renderText(text, full, 1000, 20);
    ASSERT_GT(whole.textWidth, 64);
    ASSERT_LE(whole.textWidth, 128);
    EXPECT_EQ(whole.bitmapWidth, 128);

    const int maxWidth = static_cast<int>(whole.textWidth) - 20;
    std::vector<uint8_t> shortened;
    const RenderedText cut = f->renderText(text, shortened, maxWidth, 20);
    EXPECT_LE(cut.textWidth, maxWidth);
    EXPECT_GT(cut.textWidth, maxWidth - 20) << "as much of the text as fits";
    EXPECT_EQ(cut.bitmapWidth, 64);
    EXPECT_EQ(cut.ascent, whole.ascent);
    EXPECT_LT(lastInkColumn(shortened, 64), maxWidth);
    // Coverage goes into red and alpha only.
    for (size_t i = 0; i < shortened.size(); i += 4) {
        EXPECT_EQ(shortened[i], shortened[i + 3]);
        ASSERT_EQ(shortened[i + 1], 0);
        ASSERT_EQ(shortened[i + 2], 0);
    }
    // One character that does not fit stays, without an ellipsis.
    std::vector<uint8_t> single;
    EXPECT_EQ(f->renderText("WW", single, 2, 20).textWidth, f->renderText("W", single, 100, 20).textWidth);
}

// Layout is linear in the text: a long label and one long word are shortened
// to a 240-pixel box within a frame's budget.
TEST_F(FontTest, LongTextsLayOutInLinearTime)
{
    auto f = font("Helvetica", 16);
    std::string sentence;
    while (sentence.size() < 10000) {
        sentence += "Track title with a long name ";
    }
    sentence.resize(10000);
    const std::string word(10000, 'w');
    // FreeType sets a face up at its first glyph; that is the font's cost,
    // not the text's.
    std::vector<uint8_t> warmUp;
    f->renderText("warm up", warmUp, 240, 20);
    const std::string* texts[] = { &sentence, &word };
    for (const std::string* text : texts) {
        std::vector<uint8_t> bitmap;
        RenderedText result;
        // The best of three runs in this thread's CPU time, so that a busy
        // machine does not count against the text.
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            timespec before {};
            timespec after {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
            result = f->renderText(*text, bitmap, 240, 20);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
            best = std::min(best,
                static_cast<double>(after.tv_sec - before.tv_sec) * 1e3
                    + static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e6);
        }
        EXPECT_LT(best, 20.0) << "milliseconds";
        EXPECT_LE(result.textWidth, 240);
        EXPECT_EQ(result.bitmapWidth, 256) << "sized from the text drawn";
        EXPECT_GT(lastInkColumn(bitmap, 256), 200);
    }
}

TEST_F(FontTest, FuzzedTextAndOverhangingGlyphsStayInsideTheBitmap)
{
    // Glyphs that reach left of their pen (j, ƒ), marks that sit above the
    // tallest letter or have no advance, controls and characters with no glyph.
    const char32_t pool[] = { U'j', U'\u0192', U'\u0301', U'\u0332', U'\u00C5', U'\u2026', U'\t', U'\x01', U'\uFFFF',
        U'\U0001F3A7', U'\u0E3F', U'W', U'g', U' ', U'\u200B', U'\u0644' };
    std::mt19937 random(77);
    for (int size : { 7, 16, 33 }) {
        auto f = font("Helvetica", static_cast<float>(size));
        for (int round = 0; round < 80; ++round) {
            std::u32string text;
            const int length = 1 + static_cast<int>(random() % 12);
            for (int i = 0; i < length; ++i) {
                text.push_back(pool[random() % (sizeof(pool) / sizeof(pool[0]))]);
            }
            std::string utf8;
            for (char32_t c : text) {
                if (c < 0x80) {
                    utf8.push_back(static_cast<char>(c));
                } else if (c < 0x800) {
                    utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
                    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
                } else if (c < 0x10000) {
                    utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
                    utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
                } else {
                    utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
                    utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                    utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
                }
            }
            if (round % 5 == 0) {
                utf8.push_back(static_cast<char>(0x80 + random() % 64)); // broken tail
            }
            std::vector<uint8_t> bitmap;
            const RenderedText result = f->renderText(utf8, bitmap, static_cast<int>(random() % 60), 20);
            ASSERT_EQ(bitmap.size(), static_cast<size_t>(result.bitmapWidth * result.bitmapHeight * 4));
        }
    }
}
