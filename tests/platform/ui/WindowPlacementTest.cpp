#include <gtest/gtest.h>

#include "platform/ui/WindowPlacement.h"

using zo::platform::ui::WindowPlacement;

namespace {

// Centred where it fits; where it does not (the phone's 1136-point window on
// a 1024 x 768 screen), its left and top edges stay on the screen.
TEST(WindowPlacementTest, CentresAWindowButKeepsItsLeftAndTopOnTheScreen)
{
    const struct {
        int left, top, areaWidth, areaHeight, width, height;
        int x, y;
    } cases[] = {
        { 0, 0, 1280, 800, 1136, 640, 72, 80 },
        { 0, 0, 1024, 768, 1136, 640, 0, 64 },
        { 0, 0, 1024, 768, 1024, 768, 0, 0 },
        { 0, 0, 800, 600, 1024, 768, 0, 0 },
        { 1920, 24, 1280, 776, 1136, 640, 1992, 92 },
    };
    for (const auto& c : cases) {
        const WindowPlacement place
            = WindowPlacement::onDisplay(c.left, c.top, c.areaWidth, c.areaHeight, c.width, c.height);
        EXPECT_EQ(place.x, c.x) << c.width << " on " << c.areaWidth;
        EXPECT_EQ(place.y, c.y) << c.height << " on " << c.areaHeight;
    }
}

} // namespace
