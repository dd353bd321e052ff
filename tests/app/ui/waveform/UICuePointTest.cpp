#include <gtest/gtest.h>

#include "app/ui/waveform/UICuePoint.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::UICuePoint;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

TEST(UICuePoint, TypeChoosesTheImage)
{
    testing_support::DeviceClassSetting tablet(true, 1);
    const struct {
        int type;
        const char* image;
    } rows[] = { { 0, "trackdeck/cuepoint-std.png" }, { 1, "trackdeck/cuepoint-loop.png" },
        { 2, "trackdeck/cuepoint-fade.png" }, { 3, "trackdeck/cuepoint-fade.png" },
        { 4, "trackdeck/cuepoint-load.png" }, { 5, "trackdeck/cuepoint-grid.png" },
        { 6, "trackdeck/cuepoint-floating.png" }, { 7, "" }, { -1, "" } };
    for (const auto& row : rows) {
        UICuePoint marker(row.type, "3");
        EXPECT_EQ(marker.getType(), row.type);
        EXPECT_EQ(marker.image()->imageName().toStdString(), row.image) << row.type;
        EXPECT_EQ(marker.label()->getText(), "3");
        EXPECT_FALSE(marker.label()->isHidden()) << "the label shows without an image too";
        EXPECT_FALSE(marker.isTouchable());
    }
}

TEST(UICuePoint, StretchedMarkerKeepsCapsAndLabelBelowTheTop)
{
    struct Row {
        bool tablet;
        float capX, capY, belowTop, width, height, offset;
    };
    const Row rows[] = { { true, 12, 20, 10, 24, 20, 2 }, { false, 8.5f, 15, 7.5f, 17, 15, 1 } };
    for (const Row& row : rows) {
        testing_support::DeviceClassSetting device(row.tablet, row.tablet ? 1 : 2);
        UICuePoint marker(0, "1");
        marker.setOriginAndSize(UIPoint(100, 50), Size<float>(24, 200));
        EXPECT_EQ(marker.image()->endCaps(), Size<float>(row.capX, row.capY));
        EXPECT_EQ(marker.image()->getOrigin(), UIPoint(100, 50));
        EXPECT_EQ(marker.image()->getSize(), Size<float>(24, 200));
        EXPECT_FLOAT_EQ(marker.label()->getCenter().x, 112);
        EXPECT_FLOAT_EQ(marker.label()->getCenter().y, 250 - row.belowTop);
        EXPECT_EQ(UICuePoint::markerWidth(), row.width);
        EXPECT_EQ(UICuePoint::markerHeight(), row.height);
        EXPECT_EQ(UICuePoint::markerOffset(), row.offset);
    }
}

} // namespace
