/*
 * Exercises the layers between the application and its platform: scripted message boxes, the alert
 * of a fatal assertion, screen metrics derived from window sizes, and the main bundle's
 * identifier. The message-box presenter, the Device's screen source and the main bundle are
 * process-wide, so the tests that install them in this process set them back to null when done.
 * The fatal case runs in a child process, as it ends the process it runs in.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BundleLocator.h"
#include "platform/ui/HeadlessMessageBox.h"
#include "platform/ui/HeadlessScreen.h"
#include "platform/ui/WindowScreen.h"
#include "tests/support/OutputCapture.h"
#include "vekit/base/Device.h"
#include "vekit/base/DirectoryMap.h"
#include "zolibs/gp/FourCharCode.h"
#include "zolibs/gp/Init_GP.h"
#include "zolibs/gp/MessageBox.h"

using ZO::GP::MessageBox;

namespace {

TEST(HeadlessMessageBoxTest, AnswersScriptedButtonsAndPrintsTheBox)
{
    zo::platform::ui::HeadlessMessageBox box;
    MessageBox::setPresenter(&box);
    // Answers are button positions, used up in order, and not result codes: 1 of No/Yes is Yes, 2
    // of Abort/Retry/Ignore is Ignore. The third box finds no answer left and gets position 0.
    box.scriptAnswer(1);
    box.scriptAnswer(2);
    testing_support::OutputCapture errors;
    EXPECT_EQ(MessageBox::show("Delete?", MessageBox::kNoYes, "Title"), MessageBox::kResultYes);
    EXPECT_EQ(MessageBox::show("Again?", MessageBox::kAbortRetryIgnore, "Title"), MessageBox::kResultIgnore);
    EXPECT_EQ(MessageBox::show("Plain", MessageBox::kCancelOk, "Title"), MessageBox::kResultCancel); // button 0
    const std::string printed = errors.stop();
    // The title is printed ahead of the text, although show takes the text first.
    EXPECT_EQ(printed, "Title\nDelete?\nTitle\nAgain?\nTitle\nPlain\n");
    EXPECT_EQ(box.shown().size(), 3u);
    // The box is a local, so the presenter must be cleared before it goes out of scope.
    MessageBox::setPresenter(nullptr);
}

TEST(HeadlessMessageBoxDeathTest, FatalAssertionShowsItsAlertOnStandardError)
{
    // This style starts the test program afresh for the child, so nothing an earlier test
    // initialised counts towards the two Init_GP calls below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static zo::platform::ui::HeadlessMessageBox box;
            MessageBox::setPresenter(&box);
            ZO::GP::Init_GP(ZO::GP::fourCharCode("KESK"), "KESK", 0x2030000, 71);
            ZO::GP::Init_GP(ZO::GP::fourCharCode("KESK"), "KESK", 0x2030000, 71);
        },
        ::testing::ExitedWithCode(1), "KESK\nError sources/libs/zolibs/gp/src/Common/Init_GP:57\n");
}

TEST(ScreenLayerTest, WindowSizeChoosesIdiomAndScale)
{
    struct Case {
        int width, height, pixelWidth;
        int idiom;
        float scale;
        int sizeClass;
    };
    // The scale is pixel width over point width, as in 750 / 375 = 2. The empty window expects 1,
    // where that division would have no result.
    const std::vector<Case> cases = {
        { 375, 667, 750, zo::vekit::ScreenMetrics::kPhone, 2.0f, 2 },
        { 320, 568, 640, zo::vekit::ScreenMetrics::kPhone, 2.0f, 1 },
        { 1024, 768, 1024, zo::vekit::ScreenMetrics::kTablet, 1.0f, 1 },
        { 1366, 1024, 2732, zo::vekit::ScreenMetrics::kTablet, 2.0f, 2 },
        { 0, 0, 0, zo::vekit::ScreenMetrics::kPhone, 1.0f, 0 },
        // The height decides: a wide window shorter than 768 points is a phone.
        { 1136, 640, 1136, zo::vekit::ScreenMetrics::kPhone, 1.0f, 3 },
        { 1280, 767, 1280, zo::vekit::ScreenMetrics::kPhone, 1.0f, 3 },
        { 768, 1024, 768, zo::vekit::ScreenMetrics::kTablet, 1.0f, 1 },
    };
    for (const Case& c : cases) {
        const zo::vekit::ScreenMetrics metrics
            = zo::platform::ui::WindowScreen::metricsFor(c.width, c.height, c.pixelWidth);
        EXPECT_EQ(metrics.idiom, c.idiom) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(metrics.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(zo::vekit::Device::sizeClassFor(metrics), c.sizeClass) << c.width << "x" << c.height;
    }
    // Without a window the metrics are still readable, with a width of 0.
    EXPECT_EQ(zo::platform::ui::WindowScreen(nullptr).metrics().widthPoints, 0.0f);
}

TEST(ScreenLayerTest, DeviceReadsTheHeadlessConfigurationOnEveryCall)
{
    auto screen = std::make_shared<zo::platform::ui::HeadlessScreen>();
    zo::vekit::Device& device = zo::vekit::Device::instance();
    device.setScreenSource(screen);
    EXPECT_FALSE(device.isPad());
    EXPECT_EQ(device.screenSizeClass(), 2);
    zo::vekit::ScreenMetrics tablet;
    tablet.idiom = zo::vekit::ScreenMetrics::kTablet;
    tablet.widthPoints = 834;
    tablet.heightPoints = 1112;
    tablet.scale = 2;
    // The screen is changed after it was installed and is not installed again, so a Device that
    // kept a copy of the metrics would fail here. The size class is 2 both before and after; isPad
    // is what shows the change.
    screen->setMetrics(tablet);
    EXPECT_TRUE(device.isPad());
    EXPECT_EQ(device.screenSizeClass(), 2);
    device.setScreenSource(nullptr);
}

TEST(BundleLayerTest, InstallsTheApplicationIdentifier)
{
    // Expects that no main bundle is installed yet, which is why the test ends by clearing it.
    EXPECT_EQ(zo::kesk::getBundleIdentifier().toStdString(), "");
    auto bundle = zo::platform::ui::BundleLocator::installMainBundle();
    EXPECT_EQ(zo::kesk::getBundleIdentifier().toStdString(), "com.corvane.turnovadj");
    EXPECT_EQ(bundle->resourceDirectory().toStdString(),
        zo::platform::ui::BundleLocator::findResourceDirectory().toStdString());
    zo::vekit::Bundle::setMain(nullptr);
}

} // namespace
