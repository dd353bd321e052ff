#pragma once

namespace zo::platform::ui {

// Where a new window of width x height goes on a display whose usable area
// starts at (left, top) and is areaWidth x areaHeight: centred, but never
// with its left or top edge off the area, so that a window wider or taller
// than the screen keeps its left column and its title on screen.
struct WindowPlacement {
    int x = 0;
    int y = 0;

    static WindowPlacement onDisplay(int left, int top, int areaWidth, int areaHeight, int width, int height);
};

} // namespace zo::platform::ui
