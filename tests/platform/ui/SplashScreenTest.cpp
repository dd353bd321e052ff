/*
 * Checks the splash screen's two static calculations, which need neither window nor GL: which
 * picture suits a view's width and device kind, and where that picture is placed in the view.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/SplashScreen.h"

namespace {

using zo::platform::ui::SplashScreen;

TEST(SplashScreenTest, TheWidePictureIsForWidePhonesOnly)
{
    struct Case {
        float width;
        bool pad;
        std::string image;
    };
    // The limit is inclusive: 568 gets the wide picture, 567 does not. On a tablet the width plays
    // no part, even at 1366.
    const Case cases[] = {
        { 1136, false, "Default-Landscape-568h.png" },
        { 568, false, "Default-Landscape-568h.png" },
        { 567, false, "Default-Landscape.png" },
        { 1024, true, "Default-Landscape.png" },
        { 1366, true, "Default-Landscape.png" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplashScreen::imageName(c.width, c.pad), c.image) << c.width << (c.pad ? " tablet" : " phone");
    }
}

TEST(SplashScreenTest, ThePictureFitsTheViewWithoutDistortion)
{
    struct Case {
        zo::vekit::Size<float> picture;
        zo::vekit::UIRect expected;
    };
    const zo::vekit::UIRect view(0, 0, 1136, 640);
    // The smaller of the two side ratios sets the size: 1024 by 768 is scaled by 640 / 768, giving
    // a width of 853.333 and (1136 - 853.333) / 2 = 141.333 on either side.
    const Case cases[] = {
        { { 568, 320 }, { 0, 0, 1136, 640 } }, // same shape: fills it
        { { 1024, 768 }, { 141.333f, 0, 853.333f, 640 } }, // narrower: bars left and right
        { { 2272, 640 }, { 0, 160, 1136, 320 } }, // wider: bars above and below
        { { 0, 0 }, { 0, 0, 0, 0 } }, // no picture: nothing
    };
    for (const Case& c : cases) {
        const zo::vekit::UIRect fitted = SplashScreen::fit(c.picture, view);
        EXPECT_NEAR(fitted.origin.x, c.expected.origin.x, 0.01f);
        EXPECT_NEAR(fitted.origin.y, c.expected.origin.y, 0.01f);
        EXPECT_NEAR(fitted.size.width, c.expected.size.width, 0.01f);
        EXPECT_NEAR(fitted.size.height, c.expected.size.height, 0.01f);
    }
}

} // namespace
