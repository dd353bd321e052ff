#include "GLTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/ScreenRedraw.h"
#include "vekit/ui/TexelFill.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItem.h"

using namespace zo::vekit;
using testing_support::GLTest;

namespace {

// A colour that changes every frame, as a play position's drawing does.
class Meter : public UIItem {
public:
    Meter() { setCenterAndSize(UIPoint(20, 15), Size<float>(10, 10)); }
    void draw(const UIRect&) override
    {
        g_glRenderer.fillRect(getOrigin(), getWidth(), getHeight(), level, 1 - level, 0.5f, 1, 0, 0, 0, 0, 0);
    }
    void setLevel(float to)
    {
        level = to;
        UIDisplayDemand::requestFor(*this);
    }
    float level = 0;
};

// size x size RGBA texels of the colour; the texel at (1, 1) changed by the
// odd one when given.
std::vector<uint8_t> texels(int size, std::vector<uint8_t> colour, std::vector<uint8_t> odd = {})
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < size * size; ++i) {
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    }
    if (!odd.empty()) {
        std::copy(odd.begin(), odd.end(), pixels.begin() + (size + 1) * 4);
    }
    return pixels;
}

// An opaque picture copied without blending, as a composed waveform is; or
// blended when told, which its pixels cannot tell.
class Copy : public UIItem {
public:
    Copy()
    {
        setCenterAndSize(UIPoint(20, 15), Size<float>(16, 16));
        const std::vector<uint8_t> pixels = texels(16, { 90, 140, 200, 255 }, { 250, 250, 250, 255 });
        texture.upload(pixels.data(), 16, 16);
    }
    void draw(const UIRect& clip) override
    {
        texture.clearQueue();
        texture.queueDraw(getCenter(), getSize(), clip, false, matrixEntry(0), 1.0f, 0, 0, 0, 0, 0, 0);
        if (!texture.queuedQuads().empty()) {
            if (copied) {
                g_glRenderer.drawOpaqueQuad(texture.queuedQuads().front());
            } else {
                g_glRenderer.drawTexturedQuad(texture.queuedQuads().front());
            }
        }
        texture.clearQueue();
    }
    void setCopied(bool to)
    {
        copied = to;
        UIDisplayDemand::requestFor(*this);
    }
    GLTexture texture;
    bool copied = true;
};

struct BackgroundCase {
    const char* name;
    std::vector<uint8_t> pixels;
    int side; // content texels a side; the pixels are the power-of-two storage
    UIRect frame; // points of a 100 x 60 screen
    // The redrawn area's pixels are filled once (by the clear or the
    // background), not by both.
    bool filledOnce;
    float alpha = 1;
};

// A screen drawn over its last frame whose redrawn area starts with a
// background image: the clear and the background fill each pixel once when
// the image is opaque and upright on whole pixels, and the screen shows the
// same as one drawn whole, the clear and the image both.
class OpaqueBackgroundClearTest : public GLTest, public testing::WithParamInterface<BackgroundCase> {
protected:
    void SetUp() override { makeScreen(100, 60); }

    uint64_t frame(UIItem& root, ScreenRedraw& redraw)
    {
        const uint64_t before = GLCallCounter::pixels;
        redraw.drawFrame(UIRect(0, 0, 100, 60), kClearColour, 1, [&root](const UIRect& bounds) { root.draw(bounds); });
        return GLCallCounter::pixels - before;
    }

    // An item of the kind added to the root and redrawn on its own.
    template <typename Item> static Item* addRedrawnOnItsOwn(UIItem& root)
    {
        auto* item = new Item();
        item->setRedrawnEveryFrame(true);
        root.addChild(item);
        return item;
    }

    // The first frame is drawn whole and shows what drawing it whole shows.
    void drawFirstFrame(UIItem& root, ScreenRedraw& redraw)
    {
        frame(root, redraw);
        ASSERT_TRUE(redraw.lastFrameWasWhole());
        expectSamePictures(readScreen(), drawnWhole(root));
    }

    std::vector<uint8_t> drawnWhole(UIItem& root)
    {
        return GLTest::drawnWhole([&root] { root.draw(UIRect(0, 0, 100, 60)); }, kClearColour);
    }

    void expectSamePictures(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
    {
        EXPECT_EQ(differingPixels(actual, expected), 0);
    }

    static inline const UIColor kClearColour { 0.1f, 0.3f, 0.5f, 1 };
};

TEST_P(OpaqueBackgroundClearTest, TheRedrawnAreaIsFilledOnceWhereAnOpaqueBackgroundCoversIt)
{
    const BackgroundCase& param = GetParam();
    UIItem root;
    root.setCenterAndSize(UIPoint(50, 30), Size<float>(100, 60));
    auto* background = new UIImage();
    background->setOriginAndSize(param.frame.origin, param.frame.size);
    ASSERT_TRUE(background->setImageData(param.pixels.data(), param.side, param.side));
    background->setAlpha(param.alpha);
    root.addChild(background);
    auto* meter = addRedrawnOnItsOwn<Meter>(root);
    ScreenRedraw redraw;
    ASSERT_NO_FATAL_FAILURE(drawFirstFrame(root, redraw));
    for (const float level : { 0.25f, 0.5f, 1.0f }) {
        SCOPED_TRACE(level);
        meter->setLevel(level);
        const uint64_t fill = frame(root, redraw);
        ASSERT_FALSE(redraw.lastFrameWasWhole());
        ASSERT_EQ(redraw.lastRedrawn().size(), 1u);
        const auto area = static_cast<uint64_t>(redraw.lastRedrawn()[0].area());
        // The meter's 10 x 10 points, a pixel more a side where its edges round.
        const uint64_t layers = (param.filledOnce ? 1 : 2) * area;
        EXPECT_GE(fill, layers + 10 * 10);
        EXPECT_LE(fill, layers + 11 * 11);
        expectSamePictures(readScreen(), drawnWhole(root));
    }
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, OpaqueBackgroundClearTest,
    testing::Values(
        // One opaque colour: the area is cleared to it and the image left out.
        BackgroundCase { "OneOpaqueColour", texels(16, { 24, 24, 26, 255 }), 16, UIRect(0, 0, 100, 60), true },
        // Opaque texels of two colours: the image is drawn, the clear left out.
        BackgroundCase { "OpaqueTwoColours", texels(16, { 24, 24, 26, 255 }, { 200, 10, 10, 255 }), 16,
            UIRect(0, 0, 100, 60), true },
        // The area reaches left of the image: that strip is cleared as asked.
        BackgroundCase { "OneColourCoveringPart", texels(16, { 24, 24, 26, 255 }), 16, UIRect(17, 0, 83, 60), true },
        BackgroundCase { "TwoColoursCoveringPart", texels(16, { 24, 24, 26, 255 }, { 200, 10, 10, 255 }), 16,
            UIRect(17, 0, 83, 60), true },
        // A texel not opaque: the clear shows through it, both are drawn.
        BackgroundCase { "OneTexelTranslucent", texels(16, { 24, 24, 26, 255 }, { 12, 12, 13, 128 }), 16,
            UIRect(0, 0, 100, 60), false },
        // Content smaller than the texture's storage: the rest is not taken
        // for known, so nothing is left out.
        BackgroundCase {
            "ContentSmallerThanItsStorage", texels(16, { 24, 24, 26, 255 }), 12, UIRect(0, 0, 100, 60), false },
        // An opacity above one brightens the texels: not the texture's colour.
        BackgroundCase {
            "OneColourAboveFullOpacity", texels(16, { 24, 24, 26, 255 }), 16, UIRect(0, 0, 100, 60), false, 1.5f },
        // Wholly left of the area: cleared as asked, the image cut away.
        BackgroundCase { "BesideTheArea", texels(16, { 24, 24, 26, 255 }), 16, UIRect(30, 0, 70, 60), true }),
    [](const testing::TestParamInfo<BackgroundCase>& info) { return std::string(info.param.name); });

// What an opaque copy covered in the last frame is not cleared: the copy
// fills it again. A copy that is not drawn over it (blended this time, or
// moved) has the area drawn again with its clear, the screen as a whole draw.
TEST_F(OpaqueBackgroundClearTest, WhatAnOpaqueCopyCoveredIsLeftToIt)
{
    UIItem root;
    root.setCenterAndSize(UIPoint(50, 30), Size<float>(100, 60));
    const std::vector<uint8_t> pixels = texels(16, { 24, 24, 26, 255 });
    auto* background = new UIImage();
    background->setOriginAndSize(UIPoint(0, 0), Size<float>(100, 60));
    ASSERT_TRUE(background->setImageData(pixels.data(), 16, 16));
    root.addChild(background);
    auto* copy = addRedrawnOnItsOwn<Copy>(root);
    auto* meter = addRedrawnOnItsOwn<Meter>(root);
    ScreenRedraw redraw;
    ASSERT_NO_FATAL_FAILURE(drawFirstFrame(root, redraw));
    // The pixels filled beyond the redrawn area's once.
    const auto fillBeyondTheArea = [&](const char* step) {
        SCOPED_TRACE(step);
        // The copy is redrawn in every frame, as a scrolling waveform is.
        UIDisplayDemand::requestFor(*copy);
        const uint64_t fill = frame(root, redraw);
        EXPECT_FALSE(redraw.lastFrameWasWhole());
        expectSamePictures(readScreen(), drawnWhole(root));
        long long area = 0;
        for (const PixelBox& box : redraw.lastRedrawn()) {
            area += box.area();
        }
        return static_cast<long long>(fill) - area;
    };
    // The copy's 16 x 16 pixels are filled once, by the copy, not cleared
    // first: beyond the area only the meter's 10 x 10 (a row and a column
    // more where its edges round) and what it lays over the copy.
    for (const float level : { 0.25f, 0.5f }) {
        meter->setLevel(level);
        EXPECT_LT(fillBeyondTheArea("copied"), 16 * 16) << "the copy's box was cleared too";
    }
    copy->setCopied(false);
    EXPECT_GT(fillBeyondTheArea("blended"), 16 * 16) << "blended over the clear";
    copy->setCopied(true);
    fillBeyondTheArea("copied again");
    copy->setCenter(UIPoint(23, 17));
    fillBeyondTheArea("moved");
    EXPECT_LT(fillBeyondTheArea("copied where it moved"), 16 * 16);
}

TEST(TexelFillTest, OpacityAndOneColourAreKnownFromTheUploadedTexels)
{
    const TexelFill one = texelFillOf(texels(4, { 24, 24, 26, 255 }).data(), 4, 4);
    EXPECT_TRUE(one.opaque);
    EXPECT_TRUE(one.oneColour);
    EXPECT_FLOAT_EQ(one.colour[0], 24 / 255.0f);
    EXPECT_FLOAT_EQ(one.colour[2], 26 / 255.0f);
    EXPECT_FLOAT_EQ(one.colour[3], 1.0f);
    const TexelFill two = texelFillOf(texels(4, { 24, 24, 26, 255 }, { 24, 24, 27, 255 }).data(), 4, 4);
    EXPECT_TRUE(two.opaque);
    EXPECT_FALSE(two.oneColour);
    EXPECT_FALSE(texelFillOf(texels(4, { 24, 24, 26, 255 }, { 24, 24, 26, 254 }).data(), 4, 4).opaque);
    EXPECT_FALSE(texelFillOf(nullptr, 4, 4).opaque);
    EXPECT_FALSE(texelFillOf(texels(4, { 1, 2, 3, 255 }).data(), 0, 4).opaque);
}

} // namespace
