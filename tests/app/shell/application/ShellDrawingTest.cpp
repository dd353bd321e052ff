// What the shell draws over the frames: the launch picture, the text field
// with its clear button, and the layout-debugging label, read back from a
// headless window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessShellTest.h"
#include "app/shell/application/DebugLabelView.h"
#include "app/shell/application/ShellApplication.h"
#include "app/shell/application/ShellViewController.h"
#include "app/shell/delegate/CAppDelegate.h"
#include "app/shell/text_field/TextFieldView.h"
#include "platform/audio/SilentDevicePace.h"
#include "platform/ui/BundleLocator.h"
#include "platform/ui/FrameCapture.h"
#include "tests/app/shell/support/FakeShellSession.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/Device.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/UserDefaults.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIImage.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

// A rectangle of the window in view points (y down), scale 1.
struct Area {
    int x, y, width, height;
};

class ShellDrawingTest : public shell_test::HeadlessShellTest {
protected:
    void TearDown() override
    {
        HeadlessShellTest::TearDown();
        zo::vekit::Device::instance().setScreenSource(nullptr);
    }
    zo::kesk::ShellViewController& view() { return application->viewController(); }

    // One drawn frame, read back top row first.
    std::vector<uint8_t> drawFrame()
    {
        view().activateGlRendering();
        view().drawFrame();
        return zo::platform::ui::FrameCapture::readRgba(kWidth, kHeight);
    }
    static int red(const std::vector<uint8_t>& frame, int x, int y)
    {
        return frame[(static_cast<size_t>(y) * kWidth + x) * 4];
    }
    // Pixels far brighter than the dark grey behind the frames: text, skins.
    static int brightPixels(const std::vector<uint8_t>& frame, const Area& area)
    {
        int count = 0;
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                count += red(frame, x, y) > 100 ? 1 : 0;
            }
        }
        return count;
    }
    static SDL_Event click(int x, int y)
    {
        SDL_Event event {};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
};

TEST_F(ShellDrawingTest, TheLaunchPictureStaysUntilTheFirstDrawnFrame)
{
    EXPECT_TRUE(view().isSplashShown());
    view().frameTick();
    EXPECT_TRUE(view().isSplashShown()) << "a tick without rendering draws nothing";
    drawFrame();
    EXPECT_FALSE(view().isSplashShown());
}

// The host frame is built in a frame of its own and laid out in the next,
// each ended by presenting the launch picture again (nothing new on the
// screen); its first drawing comes with the loop's first drawn tick.
TEST_F(ShellDrawingTest, TheHostFrameIsBuiltAndLaidOutInFramesOfTheirOwnBehindTheLaunchPicture)
{
    ASSERT_GE(presentedAtHostFrame, 1) << "the launch picture was up before the host frame was built";
    EXPECT_EQ(presentedAtHostFrameLayout, presentedAtHostFrame + 1);
    EXPECT_EQ(presented(), presentedAtHostFrame + 2);
    EXPECT_TRUE(view().isSplashShown());
    drawFrame();
    EXPECT_EQ(presented(), presentedAtHostFrame + 3);
    EXPECT_FALSE(view().isSplashShown());
}

// The field at 70 {xpos 300, ypos 320, xsize 200, ysize 40}: x 205 to 385,
// y 310.9 to 329.1 in view points; its clear button the last 19 points.
TEST_F(ShellDrawingTest, TheTextFieldShowsItsTextAndItsClearButtonClears)
{
    zo::vekit::UIMessage show(70);
    show.setInt("texttype", 161);
    show.setFloat("xpos", 300);
    show.setFloat("ypos", 320);
    show.setFloat("xsize", 200);
    show.setFloat("ysize", 40);
    view().textEntryShow(show);
    const Area text { 205, 309, 160, 22 };
    const Area button { 362, 309, 24, 22 };

    std::vector<uint8_t> frame = drawFrame();
    const int caretOnly = brightPixels(frame, text);
    EXPECT_LT(caretOnly, 30) << "an empty field shows the caret alone";
    EXPECT_EQ(brightPixels(frame, button), 0) << "no clear button without text";
    EXPECT_FALSE(application->handleEvent(click(375, 320))) << "the frames get the tap";

    view().textEntry().typeText("MWMW");
    view().textEntry().setPreedit("ka");
    frame = drawFrame();
    EXPECT_GT(brightPixels(frame, text), caretOnly + 50);
    EXPECT_GT(brightPixels(frame, button), 20);
    EXPECT_EQ(brightPixels(frame, { 0, 0, kWidth, 300 }) - brightPixels(drawFrame(), { 0, 0, kWidth, 300 }), 0);

    session.posted.clear();
    ASSERT_TRUE(application->handleEvent(click(375, 320)));
    ASSERT_EQ(session.posted.size(), 1u);
    EXPECT_EQ(session.posted[0].getType(), 75u);
    zo::vekit::String cleared("unset");
    EXPECT_TRUE(session.posted[0].getString("textstring", cleared));
    EXPECT_EQ(cleared, zo::vekit::String(""));

    zo::vekit::UIMessage hide(70);
    hide.setBool("enable", false);
    view().textEntryHide(hide);
    view().textEntryShow(hide);
    view().textEntry().typeText("ignored");
    EXPECT_EQ(brightPixels(drawFrame(), { 200, 305, 190, 30 }), 0) << "a hidden field draws nothing";
}

TEST_F(ShellDrawingTest, TheDebugLabelIsDrawnOnlyWhenShown)
{
    view().setDebugOverlayText(zo::vekit::String("Button\nID: 3\nTAG: 7\n0.5, 1"));
    std::vector<uint8_t> frame = drawFrame();
    EXPECT_LT(red(frame, 150, 5), 20) << "the clear colour: no label";

    view().showLayoutDebuggingOverlay();
    frame = drawFrame();
    // Grey 0.2 at 80 % over the dark grey: about 44.
    EXPECT_NEAR(red(frame, 150, 3), 44, 4);
    EXPECT_LT(red(frame, 3, 50), 20) << "the box starts 5 points in";
    EXPECT_GT(brightPixels(frame, { 5, 0, 200, 100 }), 100) << "white text";
    EXPECT_EQ(brightPixels(frame, { 210, 0, 100, 100 }), 0);
}

// A quit that waits for the disk runs on the main thread, with no frame
// ticking: each report of the files left is put on the screen at once, over
// the screens as the loop left them, dimmed (not a blank window).
TEST_F(ShellDrawingTest, AQuitsFilesLeftArePresentedAtOnceOverTheDimmedScreens)
{
    // The screens show a white square right of the box.
    ASSERT_NE(hostFrame, nullptr);
    const std::vector<uint8_t> white(64 * 64 * 4, 255);
    auto* square = new zo::vekit::UIImage();
    ASSERT_TRUE(square->setImageData(white.data(), 64, 64));
    square->setOriginAndSize(zo::vekit::UIPoint(400, 300), zo::vekit::Size<float>(64, 64));
    hostFrame->addChild(square);
    zo::vekit::UIDisplayDemand::request();
    const std::vector<uint8_t> last = drawFrame();
    const Area beside { 210, 0, kWidth - 210, kHeight };
    constexpr int kDrawn = 100;
    view().keepScreensForQuit();
    const int64_t before = presented();
    view().showQuitProgress(12);
    EXPECT_EQ(presented(), before + 1) << "presented by the report itself";
    const std::vector<uint8_t> frame = zo::platform::ui::FrameCapture::readRgba(kWidth, kHeight);
    EXPECT_GT(brightPixels(frame, { 5, 0, 200, 100 }), 100) << "white text in the box";
    // Beside the box, each pixel is the last frame's at half its brightness.
    int kept = 0;
    int other = 0;
    for (int y = beside.y; y < beside.y + beside.height; ++y) {
        for (int x = beside.x; x < beside.x + beside.width; ++x) {
            const int was = red(last, x, y);
            const int is = red(frame, x, y);
            if (was > kDrawn) {
                (std::abs(is - was / 2) <= 6 ? kept : other) += 1;
            }
        }
    }
    ASSERT_GE(kept + other, 64 * 64) << "the square was not drawn";
    EXPECT_GE(kept, 64 * 64) << "the screens are not under the notice";
    EXPECT_EQ(other, 0) << "pixels of the screens not dimmed by half";
}

// Without screens kept (the display went away as the loop ended), the box
// stands alone on the clear colour.
TEST_F(ShellDrawingTest, AQuitsFilesLeftWithoutKeptScreensStandAlone)
{
    drawFrame();
    view().showQuitProgress(3);
    const std::vector<uint8_t> frame = zo::platform::ui::FrameCapture::readRgba(kWidth, kHeight);
    EXPECT_GT(brightPixels(frame, { 5, 0, 200, 100 }), 100) << "white text in the box";
    EXPECT_EQ(brightPixels(frame, { 210, 0, kWidth - 210, kHeight }), 0) << "nothing else";
}

TEST_F(ShellDrawingTest, TheFrameTaskRunsAfterEveryFrameTick)
{
    int ticks = 0;
    view().setFrameTask([&ticks] { ++ticks; });
    EXPECT_EQ(view().run(3), 3);
    EXPECT_EQ(ticks, 3);
    view().setFrameTask(nullptr);
    view().frameTick();
    EXPECT_EQ(ticks, 3);
}

// The silent stand-in device rests exactly while the ticks idle: not under
// the test driver (no slower idle ticks), not while a deck plays or the
// session's work needs its regular updates, and a tick that draws wakes it.
// Loaded, stopped decks let it rest.
TEST_F(ShellDrawingTest, TheSilentDeviceRestsOnlyWhileTheTicksIdle)
{
    const auto& pace = zo::platform::audio::SilentDevicePace::instance();
    // Ticks until the loop idles, or far more than it takes to.
    const auto idleTicks = [this] {
        for (int i = 0; i < 20 * zo::kesk::FrameLoop::kTicksBeforeIdle && !view().frameLoop().isIdle(); ++i) {
            view().frameTick();
        }
    };
    view().activateGlRendering();
    ASSERT_GT(view().idleFrameInterval(), view().frameInterval());
    idleTicks();
    ASSERT_TRUE(view().frameLoop().isIdle());
    EXPECT_TRUE(pace.isQuiet());
    zo::vekit::UIDisplayDemand::request();
    view().frameTick();
    EXPECT_FALSE(pace.isQuiet()) << "a drawn tick";

    session.anyDeckLoaded = true;
    idleTicks();
    EXPECT_TRUE(pace.isQuiet()) << "loaded, stopped decks";
    for (bool* busy : { &session.anyDeckPlaying, &session.regularUpdates }) {
        *busy = true;
        for (int i = 0; i < 2 * zo::kesk::FrameLoop::kTicksBeforeIdle; ++i) {
            view().frameTick();
        }
        EXPECT_FALSE(pace.isQuiet()) << (busy == &session.anyDeckPlaying ? "a deck plays" : "regular updates");
        *busy = false;
    }
    session.anyDeckLoaded = false;

    view().setIdleFrameInterval(1);
    idleTicks();
    EXPECT_FALSE(pace.isQuiet()) << "ticks that never slow down";
}

TEST(DebugLabelViewTest, TheTextIsSplitIntoTheLinesTheBoxHolds)
{
    zo::kesk::DebugLabelView label;
    label.setText("Button\nID: 3\nTAG: 7\n0.5, 1");
    EXPECT_EQ(label.lines(), (std::vector<std::string> { "Button", "ID: 3", "TAG: 7", "0.5, 1" }));
    label.setText("");
    EXPECT_EQ(label.lines(), std::vector<std::string> { "" });
    label.setText("1\n2\n3\n4\n5\n6\n7");
    EXPECT_EQ(label.lines().size(), 5u);
    label.setText("a\n");
    EXPECT_EQ(label.lines(), (std::vector<std::string> { "a", "" }));
}

TEST(TextFieldViewTest, TheClearButtonIsAtTheFieldsRightEnd)
{
    const zo::kesk::TextEntry::Rect button
        = zo::kesk::TextFieldView::clearButtonRect(zo::kesk::TextEntry::Rect { 205, 310.9f, 180, 18.2f });
    EXPECT_FLOAT_EQ(button.x, 366);
    EXPECT_FLOAT_EQ(button.width, 19);
    EXPECT_FLOAT_EQ(button.y + button.height / 2, 320);
}

} // namespace
