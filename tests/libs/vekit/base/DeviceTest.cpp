/*
 * Checks how Device sorts screens into size classes and drawing scales, and how ScreenMapper flips
 * the y axis between view and UI coordinates. Device is one shared instance that takes its numbers
 * from a replaceable screen source, so the test swaps in a fixed screen for each row and removes
 * it at the end. The mapper's scale factor is also shared, and its test sets it back to 1 when
 * done.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/FixedScreen.h"
#include "vekit/base/Device.h"
#include "vekit/base/ScreenMapper.h"

using namespace zo::vekit;

namespace {

ScreenMetrics screen(int idiom, float width, float height, float scale)
{
    ScreenMetrics metrics;
    metrics.idiom = idiom;
    metrics.widthPoints = width;
    metrics.heightPoints = height;
    metrics.scale = scale;
    return metrics;
}

TEST(DeviceTest, SizeClassAndScaleFollowTheLargerSide)
{
    struct Case {
        int idiom;
        float width, height, scale;
        bool pad;
        int sizeClass;
        float drawScale;
    };
    const int phone = ScreenMetrics::kPhone;
    const int tablet = ScreenMetrics::kTablet;
    // The phone rows sit around the class limits: 567.5 is class 0, 568 is class 1, 667 is class 2
    // and 736 is class 3. Tablets reach class 1 at 1024 and class 2 at 1112, and a desktop counts
    // as a pad.
    const std::vector<Case> cases = {
        { phone, 320, 567.5f, 2, false, 0, 2 },
        { phone, 320, 568, 2, false, 1, 2 },
        { phone, 667, 375, 2, false, 2, 2 }, // landscape: the larger side counts
        { phone, 414, 736, 3, false, 3, 3 },
        { phone, 375, 600, 3, false, 1, 2 }, // scale 3 in class 1 draws at 2
        { phone, 375, 700, 3, false, 2, 3 },
        { tablet, 768, 1024, 2, true, 1, 2 },
        { tablet, 834, 1112, 2, true, 2, 2 },
        { tablet, 1024, 1366, 2, true, 2, 2 },
        { tablet, 768, 1024, 3, true, 1, 2 },
        { ScreenMetrics::kDesktop, 1280, 800, 1, true, 2, 1 },
    };
    Device& device = Device::instance();
    for (const Case& c : cases) {
        device.setScreenSource(std::make_shared<FixedScreen>(screen(c.idiom, c.width, c.height, c.scale)));
        EXPECT_EQ(device.isPad(), c.pad) << c.width << "x" << c.height;
        EXPECT_EQ(device.screenSizeClass(), c.sizeClass) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(device.screenScale(), c.drawScale) << c.width << "x" << c.height;
        // This is the screen's own scale, with no adjustment. For 375 x 600 at scale 3 it stays 3,
        // while screenScale gives 2.
        EXPECT_FLOAT_EQ(device.mainScreenScale(), c.scale) << c.width << "x" << c.height;
    }
    // Without a source the device falls back to no pad, class 0 and scale 1. It also leaves no
    // test screen behind in the shared instance.
    device.setScreenSource(nullptr);
    EXPECT_FALSE(device.isPad());
    EXPECT_EQ(device.screenSizeClass(), 0);
    EXPECT_FLOAT_EQ(device.screenScale(), 1.0f);
    EXPECT_FLOAT_EQ(device.mainScreenScale(), 1.0f);
}

TEST(ScreenMapperTest, FlipsBetweenViewAndUICoordinates)
{
    ScreenMapper mapper;
    EXPECT_FLOAT_EQ(mapper.scaleFactor(), 1.0f);
    // The size is in pixels: 1334 divided by the factor 2 gives the height of 667 points that the
    // flips below use.
    mapper.m_pixelSize = Size<float>(750, 1334);
    mapper.setScaleFactor(2.0f);
    EXPECT_FLOAT_EQ(ScreenMapper::currentScaleFactor(), 2.0f);

    EXPECT_EQ(mapper.viewToUIPoint(UIPoint(10, 0), true), UIPoint(10, 667));
    EXPECT_EQ(mapper.viewToUIPoint(UIPoint(10, 667), true), UIPoint(10, 0));
    EXPECT_EQ(mapper.viewToUIPoint(UIPoint(10, 5), false), UIPoint(10, 5));
    EXPECT_EQ(mapper.uiToViewPoint(UIPoint(3, 600), true), UIPoint(3, 67));
    // Only the origin is flipped: y becomes 667 - 100 = 567, and the height of 20 plays no part.
    EXPECT_EQ(mapper.uiToViewRect(UIRect(1, 100, 50, 20), true), UIRect(1, 567, 50, 20));
    EXPECT_EQ(mapper.uiToViewRect(UIRect(1, 100, 50, 20), false), UIRect(1, 100, 50, 20));
    EXPECT_EQ(mapper.getBoundsInPoints(), UIRect(0, 0, 375, 667));

    // A factor of 0 must not be divided by. The height stays 1334, so y = 34 becomes 1300.
    mapper.setScaleFactor(0.0f); // the pixel height is used directly
    EXPECT_EQ(mapper.viewToUIPoint(UIPoint(10, 34), true), UIPoint(10, 1300));
    // The factor is read through a static method and outlives this mapper, so it goes back to 1
    // for later users.
    mapper.setScaleFactor(1.0f);
}

} // namespace
