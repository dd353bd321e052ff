/*
 * Draws text textures and the two label items and checks when they render, how large they get and
 * where their ink lands. Setters only mark a text dirty; a draw, renderIfNeeded or restoreTextures
 * renders it, which shows in the counter GLTextTexture::s_renderCount and in the pixels that
 * readScreen returns. Sizes follow the scale held by the Device singleton, so a test that relies
 * on a scale installs it before it makes a label.
 */
#include "GLTestSupport.h"

#include "tests/support/LogCapture.h"
#include <algorithm>
#include <ctime>

#include "vekit/base/Device.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UILabel.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITextLabel.h"

using namespace zo::vekit;
using testing_support::GLTest;

namespace {

// A phone screen of 375 x 812 points (screen class 3) at the given scale.
class FixedScreen : public ScreenInfoSource {
public:
    explicit FixedScreen(float scale)
        : m_scale(scale)
    {
    }
    ScreenMetrics metrics() const override
    {
        ScreenMetrics m;
        m.widthPoints = 375;
        m.heightPoints = 812;
        m.scale = m_scale;
        return m;
    }

private:
    float m_scale;
};

// Installs a device scale for one test.
struct DeviceScale {
    // Device is a singleton, so this object has to outlive the labels under test; its destructor
    // takes the source out again, and the scale does not reach the next test.
    explicit DeviceScale(float scale) { Device::instance().setScreenSource(std::make_shared<FixedScreen>(scale)); }
    ~DeviceScale() { Device::instance().setScreenSource(nullptr); }
};

// Counts pixels by their alpha, the last of the four bytes each one takes, so ink of any colour
// counts and a blank frame gives 0.
int inkPixels(const std::vector<uint8_t>& frame)
{
    int n = 0;
    for (size_t i = 3; i < frame.size(); i += 4) {
        n += frame[i] > 0 ? 1 : 0;
    }
    return n;
}

} // namespace

TEST_F(GLTest, DefaultTextTextureRendersWhiteLeftAlignedAtFirstDraw)
{
    makeScreen(256, 32);
    GLTextTexture text;
    text.setText("Cue");
    EXPECT_TRUE(text.isDirty());
    EXPECT_FALSE(text.isValid()) << "nothing is rendered before the draw";
    bool dirty = true;
    float corners[GLCornerCache::kFloats] = {};
    text.draw(UIPoint(128, 16), Size<float>(256, 32), UIRect(0, 0, 256, 32), true, GLCornerCache(dirty, corners), 1, 0,
        0, 0, 0, 0, 0);
    EXPECT_EQ(text.width(), 256);
    EXPECT_EQ(text.height(), 32);
    EXPECT_EQ(text.fontName(), String("Helvetica"));
    EXPECT_EQ(text.fontSize(), 24);
    EXPECT_FALSE(text.isLinearFilter());
    EXPECT_EQ(text.lastDrawX(), 0);
    const auto frame = readScreen();
    int inkLeft = 0;
    int inkRight = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 256; ++x) {
            const testing_support::Rgba p = pixel(frame, x, y);
            if (p.a > 0) {
                (x < 80 ? inkLeft : inkRight)++;
                // White over the cleared screen comes out with its colour equal to its coverage:
                // an edge pixel with alpha 128 has red and blue 128, not 255.
                EXPECT_EQ(p.r, p.a);
                EXPECT_EQ(p.b, p.a);
            }
        }
    }
    EXPECT_GT(inkLeft, 50);
    EXPECT_EQ(inkRight, 0);
}

TEST_F(GLTest, CentredTextAreaRendersIntoThePowerOfTwoAndIsShifted)
{
    GLTextTexture text;
    text.setLeftAligned(false);
    text.setTextAreaSize(300, 40);
    text.setText("Master");
    text.renderIfNeeded();
    // 300 x 40 rounds up to 512 x 64, and the area is centred in the wider texture: (512 - 300) /
    // 2 = 106.
    EXPECT_EQ(text.width(), 512);
    EXPECT_EQ(text.height(), 64);
    EXPECT_EQ(text.lastDrawX(), 106);
    float w = 0, h = 0;
    EXPECT_TRUE(text.measureText(w, h));
    EXPECT_GT(w, 20);
    EXPECT_LT(w, 300);
}

TEST_F(GLTest, GlowIsClampedAndDrawsNinePassesAboveOneHundredth)
{
    GLTextTexture text;
    text.setText("Sync");
    struct Case {
        float glow, stored;
        int passes;
    } cases[] = { { 1.5f, 1, 9 }, { -0.2f, 0, 1 }, { 0.01f, 0.01f, 1 }, { 0.02f, 0.02f, 9 } };
    // The pass threshold excludes 0.01 itself: 0.01 draws one pass, 0.02 draws nine. Each stored
    // value differs from the one before it (1, 0, 0.01, 0.02), which is why the texture is dirty
    // after each setGlow.
    for (const Case& c : cases) {
        text.setGlow(c.glow);
        EXPECT_FLOAT_EQ(text.glow(), c.stored);
        EXPECT_TRUE(text.isDirty());
        text.renderIfNeeded();
        EXPECT_EQ(text.lastPassCount(), c.passes) << c.glow;
    }
}

TEST_F(GLTest, TextTextureRendersLazilyOncePerChange)
{
    GLTextTexture text;
    text.setColor(1, 0, 0, 1);
    EXPECT_FALSE(text.isDirty()) << "no text: nothing to render";
    text.setTextOffset(2, 0);
    EXPECT_TRUE(text.isDirty()) << "a changed offset marks dirty whatever the text";
    text.setText("A");
    text.setFont("Helvetica-Bold", 20);
    text.setColor(0, 1, 0, 1);
    // The counter is static and includes renders of other textures, so only its difference means
    // anything. The text, font and colour changes above end in one render, and the second
    // renderIfNeeded finds nothing to do.
    const uint64_t renders = GLTextTexture::s_renderCount;
    text.renderIfNeeded();
    text.renderIfNeeded();
    EXPECT_EQ(GLTextTexture::s_renderCount - renders, 1u);
    text.setText("A");
    EXPECT_FALSE(text.isDirty()) << "the same text changes nothing";
    text.setTextOffset(2, 0);
    EXPECT_FALSE(text.isDirty());
    // Releasing must also mark the text dirty, or the next draw would have neither a texture nor a
    // reason to make one.
    text.releaseTexture();
    EXPECT_TRUE(text.isDirty());
    EXPECT_FALSE(text.isValid());

    // Left and right exclude each other, and the last one set wins. Clearing right leaves the text
    // centred; it does not bring the earlier left back.
    text.setLeftAligned(true);
    text.setRightAligned(true);
    EXPECT_TRUE(text.isRightAligned());
    EXPECT_FALSE(text.isLeftAligned());
    text.setRightAligned(false);
    EXPECT_FALSE(text.isRightAligned() || text.isLeftAligned()) << "centred";
}

TEST(TextLabels, BothKindsAreRegistered)
{
    EXPECT_TRUE(UIItemFactory::isRegistered("uitext"));
    EXPECT_TRUE(UIItemFactory::isRegistered("uilabel"));
    std::unique_ptr<UIItem> label(UIItemFactory::create("uilabel"));
    EXPECT_NE(dynamic_cast<UILabel*>(label.get()), nullptr);
}

TEST(TextLabels, TextLabelSizeAndBaselineFollowTheScale)
{
    DeviceScale scale(2);
    UITextLabel label;
    EXPECT_EQ(label.getSize(), Size<float>(256, 32));
    EXPECT_EQ(label.textTexture()->textureSize(), Size<float>(512, 64));
    EXPECT_FALSE(label.isTouchable());

    struct Case {
        float size;
        float baseline;
    } cases[] = {
        { 17, 4 + 1.0f }, // floor((64 - 1.334 x 34) / 2 x 0.5) + 1.0
        { 11.5f, 8 + 0.5f }, // index truncates to 0: the size-12 correction
        { 33, -7 }, // beyond the table: no correction
        { 13, 7 },
    };
    // The baseline is floored in points before the correction is added. Size 33 is 66 pixels at
    // scale 2; 1.334 x 66 = 88.044 is more than the texture's 64, and (64 - 88.044) / 4 = -6.011
    // floors to -7, where truncation would give -6. Size 13 gives 7.329, so 7.
    for (const Case& c : cases) {
        label.setFont("Helvetica", c.size);
        EXPECT_FLOAT_EQ(label.baseline(), c.baseline) << c.size;
    }
    EXPECT_EQ(label.getSize(), Size<float>(256, 32));

    label.setColorFloats(1, 1, 1, 0.5f);
    EXPECT_FLOAT_EQ(label.getAlpha(), 0.5f);
}

TEST(TextLabels, TextAreaSizeMakesThePowerOfTwoInPoints)
{
    DeviceScale scale(3);
    ASSERT_FLOAT_EQ(Device::instance().screenScale(), 3);
    UITextLabel label;
    // The area is scaled before it is rounded up: 100 x 20 points are 300 x 60 pixels, which need
    // 512 x 64, about 170.7 x 21.3 points. The text area itself stays as it was asked for.
    label.setTextAreaSize(100, 20);
    EXPECT_FLOAT_EQ(label.getSize().width, 512.0f / 3);
    EXPECT_FLOAT_EQ(label.getSize().height, 64.0f / 3);
    EXPECT_FLOAT_EQ(label.getTextAreaSize().width, 100);
}

TEST_F(GLTest, TextLabelRendersAtMostOncePerFrameAndOnlyWhenDrawn)
{
    UITextLabel label;
    label.setOriginAndSize(UIPoint(0, 0), label.getSize());
    const uint64_t renders = GLTextTexture::s_renderCount;
    label.setText("Loop");
    label.setGlow(0.5f);
    label.setAlignRight(true);
    EXPECT_EQ(GLTextTexture::s_renderCount, renders) << "not drawn: not rendered";
    label.draw(UIRect(0, 0, 64, 64));
    label.draw(UIRect(0, 0, 64, 64));
    EXPECT_EQ(GLTextTexture::s_renderCount - renders, 1u);

    // The limit is inclusive: 100 frames after the draw a purge still keeps the texture, and one
    // frame more lets it go.
    for (int i = 0; i < 100; ++i) {
        UIFrameCounter::increment();
    }
    label.purgeTextures(false);
    EXPECT_TRUE(label.textTexture()->isValid()) << "100 frames: kept";
    UIFrameCounter::increment();
    label.purgeTextures(false);
    EXPECT_FALSE(label.textTexture()->isValid()) << "101 frames: released";
    label.restoreTextures();
    EXPECT_TRUE(label.textTexture()->isValid());
}

// A read-out updated every frame with what it already shows keeps its
// rendered glow; only a new text renders again.
TEST_F(GLTest, GlowingLabelRendersAgainOnlyWhenItsTextChanges)
{
    UITextLabel label;
    label.setOriginAndSize(UIPoint(0, 0), label.getSize());
    // Sets everything again, as a caller that does not remember the last frame would. Each setter
    // therefore has to compare with the current value; one that marked the text dirty regardless
    // would cost a nine-pass render in each of the 60 frames.
    auto update = [&label](const char* text) {
        label.setFont("Helvetica-Bold", 18);
        label.setColorFloats(0.3f, 0.9f, 1.0f, 1.0f);
        label.setGlow(0.8f);
        label.setAlignRight(true);
        label.setTextAreaSize(128, 16);
        label.setText(text);
        label.draw(UIRect(0, 0, 64, 64));
    };
    update("128.0");
    const uint64_t renders = GLTextTexture::s_renderCount;
    for (int frame = 0; frame < 60; ++frame) {
        update("128.0");
    }
    EXPECT_EQ(GLTextTexture::s_renderCount, renders) << "nothing changed";
    update("128.1");
    EXPECT_EQ(GLTextTexture::s_renderCount - renders, 1u);
    label.setColorFloats(1, 0, 0, 1);
    label.draw(UIRect(0, 0, 64, 64));
    EXPECT_EQ(GLTextTexture::s_renderCount - renders, 2u) << "a new colour renders";
}

TEST_F(GLTest, SimpleLabelAlignsByItsRenderedWidth)
{
    DeviceScale scale(2);
    makeScreen(256, 64, 2.0f);
    UIResourceItem item;
    item.font = "Helvetica";
    item.fontSize = 12;
    item.text = "88.0";
    item.alignRight = true;
    UILabel label;
    label.configure(item, nullptr);
    label.setOriginAndSize(UIPoint(0, 0), Size<float>(100, 20));
    label.draw(UIRect(0, 0, 128, 32));
    EXPECT_FALSE(label.isDirty());
    ASSERT_GT(label.textWidth(), 0);
    // 100 points wide at scale 2: a text of w pixels moves 100 - w / 2 points
    // right, on the half-point pixel grid.
    EXPECT_FLOAT_EQ(label.horizontalOffset(), 100 - label.textWidth() / 2.0f);
    EXPECT_GT(inkPixels(readScreen()), 0);

    label.setText("88.0");
    EXPECT_FALSE(label.isDirty()) << "the same text does not render again";
    label.setText("");
    // The screen still holds the ink of the first draw, so it has to be cleared to show that an
    // empty text adds none.
    m_screen.clear();
    label.draw(UIRect(0, 0, 128, 32));
    EXPECT_EQ(inkPixels(readScreen()), 0);
}

// The ink of a label's text lies inside its box at scale 1 and 2, for every
// alignment, shortened or not: right-aligned text ends at the right edge,
// centred text is centred, and the line is centred vertically.
TEST_F(GLTest, SimpleLabelDrawsInsideItsBox)
{
    struct Case {
        const char* text;
        bool left, right, centre;
    } cases[] = {
        { "Deck A 128.0 BPM with a long title that does not fit", false, true, false },
        { "Deck A 128.0 BPM with a long title that does not fit", false, false, true },
        { "Deck A 128.0 BPM with a long title that does not fit", true, false, false },
        { "gypsy 88", false, true, false },
        { "gypsy 88", false, false, true },
    };
    const float boxX = 20;
    const float boxY = 10;
    const float boxW = 120;
    const float boxH = 24;
    for (const float scale : { 1.0f, 2.0f }) {
        // Scoped to one round of the scale loop, so the source is taken out before the next scale
        // is installed, not after it.
        DeviceScale device(scale);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                << "scale " << scale << ": " << c.text << (c.right ? " right" : "") << (c.centre ? " centre" : ""));
            makeScreen(static_cast<int>(160 * scale), static_cast<int>(48 * scale), scale);
            UIResourceItem item;
            item.font = "Helvetica";
            item.fontSize = 14;
            item.text = c.text;
            item.alignLeft = c.left;
            item.alignRight = c.right;
            item.alignCenter = c.centre;
            UILabel label;
            label.configure(item, nullptr);
            label.setOriginAndSize(UIPoint(boxX, boxY), Size<float>(boxW, boxH));
            label.draw(UIRect(0, 0, 160, 48));
            const std::vector<uint8_t> frame = readScreen();
            // The ink's bounds in points, y up from the bottom.
            float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
            // Rows are read from the top but the box is measured from the bottom, so y is flipped,
            // and each pixel counts with both its edges. At scale 2 the screen is 96 pixels high
            // and row 0 covers 47.5 to 48 points.
            for (int y = 0; y < m_height; ++y) {
                for (int x = 0; x < m_width; ++x) {
                    if (pixel(frame, x, y).a > 0) {
                        left = std::min(left, x / scale);
                        right = std::max(right, (x + 1) / scale);
                        bottom = std::min(bottom, (m_height - y - 1) / scale);
                        top = std::max(top, (m_height - y) / scale);
                    }
                }
            }
            // The bounds start inside out, with left above right, so a blank frame stops here
            // instead of failing the checks below with meaningless numbers.
            ASSERT_LT(left, right) << "something was drawn";
            EXPECT_GE(left, boxX);
            EXPECT_LE(right, boxX + boxW);
            EXPECT_GE(bottom, boxY);
            EXPECT_LE(top, boxY + boxH);
            // The box runs from 20 to 140 points across: right-aligned ink must end past 136,
            // centred ink must have its middle within 3 of 80.
            if (c.right) {
                EXPECT_GT(right, boxX + boxW - 4) << "right-aligned text ends at the right edge";
            } else if (c.centre) {
                EXPECT_NEAR((left + right) / 2, boxX + boxW / 2, 3) << "centred";
            } else {
                EXPECT_LT(left, boxX + 3);
            }
            EXPECT_NEAR((bottom + top) / 2, boxY + boxH / 2, 4) << "the line sits in the middle";
        }
    }
}

// A label given a 10,000-character text, or one 10,000-character word,
// lays out and draws within a frame's budget and shows its shortened text.
TEST_F(GLTest, SimpleLabelWithALongTextDrawsInAFrame)
{
    std::string sentence;
    while (sentence.size() < 10000) {
        sentence += "Artist - Title (Extended Mix) ";
    }
    // The loop ends at 334 copies of 30 characters, 10,020 in all, so the text is cut to length.
    // The second text has no space at which a line could be broken.
    sentence.resize(10000);
    const std::string texts[] = { sentence, std::string(10000, 'm') };
    UIResourceItem item;
    item.font = "Helvetica";
    item.fontSize = 14;
    item.text = "warm up";
    UILabel label;
    label.configure(item, nullptr);
    label.setOriginAndSize(UIPoint(0, 20), Size<float>(60, 24));
    label.draw(UIRect(0, 0, 64, 64)); // the face's first glyph sets it up
    for (const std::string& text : texts) {
        // The best of three fresh layouts in this thread's CPU time, so that
        // a busy machine does not count against the text.
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            // Setting the same text again would not lay it out again, so a different one goes in
            // between to make each run start afresh.
            label.setText("x");
            m_screen.clear();
            label.setText(text);
            timespec before {};
            timespec after {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
            label.draw(UIRect(0, 0, 64, 64));
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
            // The nanosecond difference is negative when the draw crosses a full second, and the
            // sum still holds: 1 s and -998,000,000 ns give 2 ms.
            best = std::min(best,
                static_cast<double>(after.tv_sec - before.tv_sec) * 1e3
                    + static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e6);
        }
        EXPECT_LT(best, 20.0) << "milliseconds";
        EXPECT_LE(label.textWidth(), 60);
        EXPECT_GT(inkPixels(readScreen()), 0) << "not blank";
    }
}

TEST_F(GLTest, SimpleLabelWithAnUnknownFontDrawsNothing)
{
    // Made before configure, so that it catches the message whether configure or draw logs it. A
    // count of exactly 1 means that the two do not both report the missing font.
    testing_support::LogCapture log;
    UIResourceItem item;
    item.font = "No Such Font Anywhere";
    item.fontSize = 12;
    item.text = "x";
    UILabel label;
    EXPECT_NO_THROW(label.configure(item, nullptr));
    label.setOriginAndSize(UIPoint(0, 0), Size<float>(60, 20));
    label.draw(UIRect(0, 0, 64, 64));
    EXPECT_EQ(inkPixels(readScreen()), 0);
    EXPECT_EQ(log.count("UILabel: font"), 1);
}
