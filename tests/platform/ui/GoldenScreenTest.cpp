/*
 * Renders one fixed screen, an image, a stretched panel and two labels, off screen at scales 1 and
 * 2 and compares it channel by channel with stored reference PNGs. The art is first written to a
 * scratch folder; a frame that loads it is pushed on a view controller, the loop runs for two
 * ticks, and the pixels are read back. The screen metrics travel through the process-wide Device,
 * so they are installed before the surface and the views are made. With TURNOVA_UPDATE_GOLDEN set,
 * the references are written instead of compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/FrameCapture.h"
#include "platform/ui/GLViewController.h"
#include "platform/ui/HeadlessGLContext.h"
#include "platform/ui/HeadlessGLSurface.h"
#include "platform/ui/HeadlessScreen.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Device.h"
#include "vekit/graphics/PngDecoder.h"
#include "vekit/graphics/PngWriter.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UINavController.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

using namespace zo::vekit;

namespace {

// Both are in points. The scale is passed separately, so the layout numbers in FixtureFrame hold
// for both references.
constexpr float kWidth = 160;
constexpr float kHeight = 100;

std::string fixturePath(const std::string& name)
{
    return std::string(TURNOVA_FIXTURES) + "/golden/" + name;
}

// The screen's art, made here: a vertical gradient and a bordered panel.
void writeArt(const std::string& folder)
{
    std::vector<uint8_t> gradient(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Four bytes per pixel, rows packed without padding: pixel x = 2, y = 1 starts at byte
            // (16 + 2) * 4 = 72.
            uint8_t* p = &gradient[(static_cast<size_t>(y) * 16 + x) * 4];
            // Red runs from 20 to 80 down the rows and green from 30 to 120 along them, so no
            // value wraps in its byte, and a flipped or transposed image would show.
            p[0] = static_cast<uint8_t>(20 + y * 4);
            p[1] = static_cast<uint8_t>(30 + x * 6);
            p[2] = 90;
            p[3] = 255;
        }
    }
    zo::vekit::graphics::PngWriter::writeRgba(folder + "/gradient.png", gradient.data(), 16, 16, 64);
    std::vector<uint8_t> panel(24 * 24 * 4);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            uint8_t* p = &panel[(static_cast<size_t>(y) * 24 + x) * 4];
            // The border is 3 pixels on every side: 0 to 2 and 21 to 23.
            const bool border = x < 3 || y < 3 || x > 20 || y > 20;
            p[0] = border ? 240 : 40;
            p[1] = border ? 200 : 40;
            p[2] = border ? 40 : 48;
            // Only the interior is translucent: alpha 200 turns its 40 into 31 and its 48 into 37
            // in the step below, while the border's 255 leaves its colours as they are.
            p[3] = border ? 255 : 200;
            // premultiplied
            p[0] = static_cast<uint8_t>(p[0] * p[3] / 255);
            p[1] = static_cast<uint8_t>(p[1] * p[3] / 255);
            p[2] = static_cast<uint8_t>(p[2] * p[3] / 255);
        }
    }
    zo::vekit::graphics::PngWriter::writeRgba(folder + "/panel.png", panel.data(), 24, 24, 96);
}

// Image, stretch image, a plain label and a glowing one.
class FixtureFrame : public UIBaseFrame {
public:
    explicit FixtureFrame(const std::string& folder)
    {
        auto* background = new UIImage();
        background->setOriginAndSize(UIPoint(0, 0), Size<float>(kWidth, kHeight));
        background->setImage(String(folder + "/gradient.png"), true);
        addChild(background);
        auto* panel = new UIStretchImage();
        panel->setOriginAndSize(UIPoint(10, 52), Size<float>(140, 40));
        // Caps of 6 are twice the art's 3-pixel border, so the border lies wholly inside them.
        panel->setEndCaps(6, 6);
        panel->setImage(String(folder + "/panel.png"), true);
        addChild(panel);
        auto* label = new UITextLabel();
        label->setFont("Helvetica", 14);
        label->setColorFloats(1, 1, 1, 1);
        label->setText("Deck A 128.0");
        label->setOrigin(UIPoint(18, 42));
        addChild(label);
        auto* glowing = new UITextLabel();
        glowing->setFont("Helvetica-Bold", 18);
        glowing->setColorFloats(0.3f, 0.9f, 1.0f, 1.0f);
        glowing->setGlow(0.8f);
        glowing->setText("SYNC");
        glowing->setOrigin(UIPoint(40, -2));
        addChild(glowing);
    }
};

// Returns the screen's RGBA bytes, or an empty vector when the surface or the view cannot be set
// up. Width and height are in pixels and are written only once the surface is valid.
std::vector<uint8_t> renderScreen(float scale, const std::string& artFolder, int& width, int& height)
{
    auto screen = std::make_shared<zo::platform::ui::HeadlessScreen>();
    ScreenMetrics metrics;
    metrics.widthPoints = kWidth;
    metrics.heightPoints = kHeight;
    metrics.scale = scale;
    screen->setMetrics(metrics);
    Device::instance().setScreenSource(screen);

    auto surface = std::make_unique<zo::platform::ui::HeadlessGLSurface>(kWidth, kHeight, scale);
    if (!surface->isValid()) {
        return {};
    }
    // Read here because the surface is moved into the controller next, which leaves this pointer
    // null.
    width = surface->pixelWidth();
    height = surface->pixelHeight();
    zo::platform::ui::GLViewController controller(std::move(surface));
    if (!controller.viewDidLoad()) {
        return {};
    }
    // The frame goes to the navigation controller as a raw pointer and stays owned here, so it has
    // to live through the run and the read-back.
    auto frame = std::make_unique<FixtureFrame>(artFolder);
    controller.navController().pushFrame(frame.get(), false);
    controller.activateGlRendering();
    controller.run(2);
    // The read-back is given only a size, no surface, so it has to happen while this controller's
    // rendering is still active.
    std::vector<uint8_t> pixels = zo::platform::ui::FrameCapture::readRgba(width, height);
    controller.deactivateGlRendering();
    Device::instance().setScreenSource(nullptr);
    // Set through a temporary, so the factor is shared state; back at 1, it does not carry scale 2
    // into later tests.
    ScreenMapper().setScaleFactor(1.0f);
    return pixels;
}

} // namespace

TEST(GoldenScreen, MatchesTheReferencesAtScaleOneAndTwo)
{
    if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
        GTEST_SKIP() << "no headless OpenGL ES context could be made (EGL surfaceless or pbuffer on Mesa)";
    }
    const testing_support::ScratchFolder scratch;
    const std::string& folder = scratch.path();
    writeArt(folder);
    // Only the variable's presence counts: even a value of 0 switches to writing.
    const bool update = std::getenv("TURNOVA_UPDATE_GOLDEN") != nullptr;
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        int width = 0;
        int height = 0;
        const std::vector<uint8_t> pixels = renderScreen(scale, folder, width, height);
        ASSERT_FALSE(pixels.empty());
        const std::string reference = fixturePath("screen@" + std::to_string(static_cast<int>(scale)) + "x.png");
        if (update) {
            ASSERT_TRUE(zo::vekit::graphics::PngWriter::writeRgba(reference, pixels.data(), width, height, width * 4L));
            continue;
        }
        zo::vekit::graphics::RgbaBitmap expected;
        ASSERT_EQ(zo::vekit::graphics::PngDecoder::decodeFile(reference, 16384, expected),
            zo::vekit::graphics::PngDecoder::Result::kDecoded)
            << reference << " (TURNOVA_UPDATE_GOLDEN=1 writes it)";
        // A different size has to end the test here, since the loop walks both buffers with the
        // rendered width and height.
        ASSERT_EQ(expected.contentWidth, width);
        ASSERT_EQ(expected.contentHeight, height);
        int worst = 0;
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    const int a = pixels[(static_cast<size_t>(y) * width + x) * 4 + c];
                    // The reference is opaque, so decoding left it unchanged.
                    const int b = expected.pixels[(static_cast<size_t>(y) * expected.width + x) * 4 + c];
                    // A difference of 2 is tolerated: 100 against 102 passes, 100 against 103 is
                    // counted and fails the test through worst.
                    const int d = std::abs(a - b);
                    worst = std::max(worst, d);
                    differing += d > 2 ? 1 : 0;
                }
            }
        }
        EXPECT_LE(worst, 2) << differing << " channel values differ by more than 2";
    }
}
