/*
 * Tests image items by drawing them to a small screen and reading pixels back, and by asking for
 * their geometry directly. Test art is written as PNG files to a scratch folder or passed as raw
 * RGBA buffers. Images given by file name get their texture at a draw and may lose it to a purge,
 * so the tests step the shared frame counter to control its age. Further cases cover filter
 * choice, changing clips, nine-part stretching, sprite sheets and a blur layer over a cached
 * snapshot of the root.
 */
#include "GLTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

#include <string>

#include "vekit/graphics/PngWriter.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIAtlasImage.h"
#include "vekit/ui/UIBlurLayer.h"
#include "vekit/ui/UIFrameAnimator.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemCache.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UISpinningImage.h"
#include "vekit/ui/UIStretchImage.h"

using namespace zo::vekit;
using testing_support::GLTest;
using testing_support::ScratchFolder;

namespace {

// A PNG whose top-left corner x corner pixels are red, the rest white.
std::string writeArt(const ScratchFolder& folder, const std::string& name, int width, int height, int corner = 0)
{
    // All bytes start at 255, which is opaque white. Clearing green and blue then leaves red. The
    // corner must not exceed width or height, or the loop would write outside the picture; with
    // corner equal to both, as for red.png, the art is red throughout.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 255);
    for (int y = 0; y < corner; ++y) {
        for (int x = 0; x < corner; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[1] = 0;
            p[2] = 0;
        }
    }
    const std::string path = folder / name;
    zo::vekit::graphics::PngWriter::writeRgba(path, pixels.data(), width, height, width * 4L);
    return path;
}

// The counter is static and shared by the tests, so they rely on the number of frames between two
// events and not on its value.
void advanceFrames(int n)
{
    for (int i = 0; i < n; ++i) {
        UIFrameCounter::increment();
    }
}

} // namespace

TEST(ImageItems, EveryKindIsRegistered)
{
    for (const char* name :
        { "uiimage", "uiatlasimage", "uiblurlayer", "uiframeanimator", "uispinningimage", "uistretchimage" }) {
        EXPECT_TRUE(UIItemFactory::isRegistered(name)) << name;
    }
    std::unique_ptr<UIItem> stretch(UIItemFactory::create("uistretchimage"));
    EXPECT_NE(dynamic_cast<UIStretchImage*>(stretch.get()), nullptr);
    EXPECT_FALSE(stretch->isTouchable());
    // Each kind is linked in by name here, so the registrations above run.
    UIAtlasImage atlas;
    UISpinningImage spinner;
}

TEST_F(GLTest, ImageLoadsAtItsFirstDrawAndIsPurgedAfter61Frames)
{
    ScratchFolder folder;
    const String name(writeArt(folder, "knob.png", 8, 8));
    UIImage image;
    image.setCenterAndSize(UIPoint(32, 32), Size<float>(8, 8));
    image.setImage(name, true);
    EXPECT_TRUE(image.hasImage());
    // Setting the name loads nothing yet; the draw below creates the texture and starts its age at
    // 0.
    EXPECT_EQ(image.texture(), nullptr);
    image.draw(UIRect(0, 0, 64, 64));
    ASSERT_NE(image.texture(), nullptr);
    EXPECT_EQ(pixel(readScreen(), 32, 32).r, 255);

    advanceFrames(60);
    image.purgeTextures(false);
    EXPECT_NE(image.texture(), nullptr) << "60 frames: kept";
    advanceFrames(1);
    image.purgeTextures(false);
    EXPECT_EQ(image.texture(), nullptr) << "61 frames: released";
    EXPECT_TRUE(image.isReloadPending());
    // A purge keeps the image's source, so the next draw brings the texture back. The forced purge
    // then drops it in the very frame it was drawn.
    image.draw(UIRect(0, 0, 64, 64));
    EXPECT_NE(image.texture(), nullptr);
    image.purgeTextures(true);
    EXPECT_EQ(image.texture(), nullptr) << "forced";
}

TEST_F(GLTest, OwnAndHandedInTexturesSurvivePurges)
{
    const std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    UIImage own;
    ASSERT_TRUE(own.setImageData(pixels.data(), 4, 4));
    EXPECT_TRUE(own.ownsTexture());
    UIImage handed;
    handed.setTexture(std::make_shared<GLTexture>(), false);
    // 100 frames is past the 60 frame limit and the purges are forced, so age cannot be what saves
    // these textures. Neither has a file name from which a draw could load it again.
    advanceFrames(100);
    own.purgeTextures(true);
    handed.purgeTextures(true);
    EXPECT_NE(own.texture(), nullptr);
    EXPECT_NE(handed.texture(), nullptr);

    testing_support::LogCapture log;
    EXPECT_FALSE(own.setImageData(nullptr, 4, 4));
    EXPECT_FALSE(own.setImageData(pixels.data(), 0, 4));
    EXPECT_EQ(log.count("refused"), 2);
    EXPECT_NE(own.texture(), nullptr) << "a refused buffer keeps the image";
}

TEST_F(GLTest, NaturalSizeWithinHalfAPixelDrawsNearest)
{
    makeScreen(64, 64, 2.0f);
    UIImage image;
    const std::vector<uint8_t> pixels(256 * 64 * 4, 255);
    image.setImageData(pixels.data(), 200, 60); // natural 100 x 30 points at scale 2
    struct Case {
        float width;
        bool linear;
    } cases[] = { { 100, false }, { 99.8f, false }, { 99.7f, true }, { 100.3f, true }, { 50, true } };
    // The tolerance is in pixels, not points. At scale 2, 99.8 points are 199.6 pixels, 0.4 short
    // of 200, and stay nearest; 99.7 points are 199.4 pixels, 0.6 short, and turn linear.
    for (const Case& c : cases) {
        image.setSize(Size<float>(c.width, 30));
        EXPECT_EQ(image.isLinearFilter(), c.linear) << c.width;
    }
    EXPECT_EQ(image.getImageSize(), Size<float>(100, 30));
}

// A scroll view widens its clip after an image was drawn clipped: the image
// must fill its new visible area exactly as a fresh image would, not be
// squashed into the quad of the old clip. The fresh image's frame is the
// golden image, made here at scale 1 and 2.
// A layout image's texture arrives at its first draw, after its last
// layout: a scaled image must still be filtered linearly.
TEST_F(GLTest, ScaledImageIsFilteredWhenItsTextureArrives)
{
    ScratchFolder folder;
    const String name(writeArt(folder, "art.png", 8, 8));
    UIImage scaled;
    scaled.setImage(name, true);
    scaled.setCenterAndSize(UIPoint(32, 32), Size<float>(32, 32));
    // The choice compares the item's size with the texture's natural size, which is unknown until
    // the draw. The draw therefore has to decide the filter again after loading.
    EXPECT_FALSE(scaled.isLinearFilter()) << "no texture yet";
    scaled.draw(UIRect(0, 0, 64, 64));
    ASSERT_NE(scaled.texture(), nullptr);
    EXPECT_TRUE(scaled.isLinearFilter());

    UIImage natural;
    natural.setImage(name, true);
    natural.setCenterAndSize(UIPoint(32, 32), Size<float>(8, 8));
    natural.draw(UIRect(0, 0, 64, 64));
    EXPECT_FALSE(natural.isLinearFilter());
}

TEST_F(GLTest, ClippedImageFollowsItsWidenedClip)
{
    for (const float scale : { 1.0f, 2.0f }) {
        makeScreen(64, 64, scale);
        // The side is in points: 64 at scale 1 and 32 at scale 2, so the item covers 64 pixels
        // either way.
        const float side = 64 / scale;
        // A horizontal ramp, so any squashing moves colours.
        std::vector<uint8_t> pixels(32 * 32 * 4, 255);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                pixels[(static_cast<size_t>(y) * 32 + x) * 4] = static_cast<uint8_t>(x * 8);
            }
        }
        const UIRect narrow(0, 0, side / 4, side);
        const UIRect wide(0, 0, side, side);
        auto drawn = [&](UIImage& image, const UIRect& clip) {
            m_screen.clear();
            image.draw(clip);
            return readScreen();
        };
        UIImage scrolled;
        scrolled.setImageData(pixels.data(), 32, 32);
        scrolled.setCenterAndSize(UIPoint(side / 2, side / 2), Size<float>(side, side));
        // This frame is thrown away. It is drawn so that the image has already been cut to the
        // narrow clip before the wide one arrives, with no layout change in between.
        drawn(scrolled, narrow);
        const std::vector<uint8_t> after = drawn(scrolled, wide);

        UIImage fresh;
        fresh.setImageData(pixels.data(), 32, 32);
        fresh.setCenterAndSize(UIPoint(side / 2, side / 2), Size<float>(side, side));
        const std::vector<uint8_t> golden = drawn(fresh, wide);
        int wrong = 0;
        for (size_t i = 0; i < golden.size(); ++i) {
            wrong += golden[i] != after[i] ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << "scale " << scale;
        // Equal frames alone would also pass if neither showed the ramp. Column 60 of 64 falls
        // near texel 30 of 32, whose red is 30 * 8 = 240.
        EXPECT_GT(pixel(golden, 60, 32).r, 200) << "the golden image shows the right end of the ramp";
    }
}

TEST_F(GLTest, StretchImageKeepsItsCornersAndDrawsNinePartsInOneBatch)
{
    ScratchFolder folder;
    UIStretchImage stretch;
    stretch.setOriginAndSize(UIPoint(0, 0), Size<float>(60, 40));
    stretch.setEndCaps(10, 10);
    stretch.setImage(String(writeArt(folder, "panel.png", 30, 30, 10)), false);
    EXPECT_EQ(stretch.naturalSize(), Size<float>(30, 30));
    // sx = (60 - 20) / (30 - 20) = 4, sy = (40 - 20) / 10 = 2.
    EXPECT_EQ(stretch.partSize(8), Size<float>(120, 60));
    EXPECT_EQ(stretch.partRect(8), UIRect(10, 10, 40, 20));
    // Part 1 is the upper right corner at natural size: the art spans 30 to 60 and 10 to 40, which
    // puts its centre at (45, 25), and just its last 10 x 10 points show.
    EXPECT_EQ(stretch.partCenter(1), UIPoint(45, 25));
    EXPECT_EQ(stretch.partRect(1), UIRect(50, 30, 10, 10));

    // The draw counter is global, so the test measures the difference around one draw.
    const uint64_t draws = GLCallCounter::draws;
    stretch.draw(UIRect(0, 0, 64, 64));
    EXPECT_EQ(GLCallCounter::draws - draws, 1u);
    EXPECT_EQ(stretch.texture()->queuedQuads().size(), 9u);
    const auto frame = readScreen();
    // The item spans y 0..40 from the bottom: its top-left corner is red.
    EXPECT_RGBA_NEAR(pixel(frame, 3, 63 - 37), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(pixel(frame, 30, 63 - 20), 255, 255, 255, 255, 0);
    EXPECT_RGBA_NEAR(pixel(frame, 57, 63 - 37), 255, 255, 255, 255, 0);

    // Narrower than its two caps: the upper and lower edges and the middle
    // have no width and draw nothing; corners and side edges remain.
    stretch.setSize(Size<float>(15, 40));
    stretch.draw(UIRect(0, 0, 64, 64));
    EXPECT_EQ(stretch.texture()->queuedQuads().size(), 6u);
    // The middle would be 15 - 20 = -5 points wide, which is why it and the two edges above and
    // below are skipped, 9 - 3 = 6 quads.
    EXPECT_LT(stretch.partRect(8).size.width, 0);

    // A natural size of at most two caps divides by 1: sx = W - 2 caps.
    stretch.setEndCaps(15, 10);
    stretch.setSize(Size<float>(60, 40));
    // Without that floor the divisor would be 30 - 30 = 0. With it, sx is 30 and the width 900.
    EXPECT_FLOAT_EQ(stretch.partSize(8).width, (60 - 30) * 30);
}

TEST(ImageItems, FrameAnimatorPicksTheCellByProgress)
{
    int column = 0;
    int row = 0;
    // Frames, columns and rows count from 1. Frame 6 with 5 columns gives (6 - 1) % 5 + 1 = 1 and
    // (6 - 1) / 5 + 1 = 2.
    UIFrameAnimator::cellOf(6, 5, column, row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 2);
    UIFrameAnimator::cellOf(5, 5, column, row);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 1);

    UIFrameAnimator animator;
    animator.setCenterAndSize(UIPoint(100, 100), Size<float>(10, 20));
    // Four rows of five columns make 20 frames. Progress outside 0 to 1 is clamped, so 2 gives
    // frame 20 and -1 gives frame 1.
    animator.setGrid(4, 5);
    struct Case {
        float progress;
        int frame;
    } cases[] = { { 0, 1 }, { 1, 20 }, { 0.5f, 10 }, { 2, 20 }, { -1, 1 } };
    for (const Case& c : cases) {
        animator.setProgress(c.progress);
        EXPECT_EQ(animator.frame(), c.frame) << c.progress;
    }
    // Frame 1 (top-left cell) on the item: the 50 x 80 sheet sits right of and below it.
    animator.setProgress(0);
    // The item's left edge is 95 and its top 110, and the sheet shares both: 95 + 50 / 2 = 120 and
    // 110 - 80 / 2 = 70.
    EXPECT_EQ(animator.frameCenter(), UIPoint(100 + 20, 100 - 30));
}

TEST_F(GLTest, BlurLayerAttachesToTheRootSnapshotAndVeilsIt)
{
    UIItem root;
    root.setOriginAndSize(UIPoint(0, 0), Size<float>(64, 64));
    ScratchFolder folder;
    auto* background = new UIImage();
    background->setOriginAndSize(UIPoint(0, 0), Size<float>(64, 64));
    background->setImage(String(writeArt(folder, "red.png", 4, 4, 4)), true);
    root.addChild(background);
    auto* blur = new UIBlurLayer();
    blur->setOriginAndSize(UIPoint(0, 0), Size<float>(32, 64));
    blur->setOpacity(0.5f);
    root.addChild(blur);

    root.retainRootSnapshot();
    UIItemCache::s_snapshotRenders = 0;
    for (int frame = 0; frame < 10; ++frame) {
        UIFrameCounter::increment();
        m_screen.clear();
        root.draw(UIRect(0, 0, 64, 64));
    }
    EXPECT_TRUE(blur->isAttached());
    // Ten frames must share fewer than six snapshot renders, so the blur cannot cost one render
    // per frame.
    EXPECT_LT(UIItemCache::s_snapshotRenders, 6);
    const auto frame = readScreen();
    EXPECT_RGBA_NEAR(pixel(frame, 50, 30), 255, 0, 0, 255, 1);
    // Column 50 lies right of the 32 point wide blur and stays pure red. Column 10 lies under it:
    // blurred red is still red, and half white over it lifts green to about 128.
    const testing_support::Rgba veiled = pixel(frame, 10, 30);
    EXPECT_EQ(veiled.a, 255);
    EXPECT_GT(veiled.g, 100) << "white veil of alpha 0.5 over the blurred red";
    EXPECT_LT(veiled.g, 160);
}
