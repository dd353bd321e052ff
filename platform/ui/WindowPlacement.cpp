/*
 * Halves the spare space on each axis, clamped at zero.
 */
#include "platform/ui/WindowPlacement.h"

#include <algorithm>

namespace zo::platform::ui {

WindowPlacement WindowPlacement::onDisplay(int left, int top, int areaWidth, int areaHeight, int width, int height)
{
    // Left 100, area 1920: width 800 gives 660, width 2000 gives 100.
    return WindowPlacement { left + std::max(0, (areaWidth - width) / 2),
        top + std::max(0, (areaHeight - height) / 2) };
}

} // namespace zo::platform::ui
