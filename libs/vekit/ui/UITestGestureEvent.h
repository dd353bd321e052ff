#pragma once

#include <cstdint>

#include "vekit/base/String.h"
#include "vekit/base/UIPoint.h"

namespace zo::vekit {

// One step of a scripted gesture. An item event (path not empty or id not
// 0) carries offsets from the item's centre until it is resolved; other
// events carry absolute UI points (y up).
struct UITestGestureEvent {
    enum Kind { kTouchBegan = 1, kTouchMoved = 2, kTouchEnded = 3, kWait = 4 };

    int32_t kind = kWait;
    String itemPath;
    int32_t itemId = 0;
    int32_t matchIndex = 0;
    int32_t itemTag = 0;
    UIPoint point;
    UIPoint previous;
    // Seconds, for waits.
    float wait = 0;
    // A wait that starts at the first step after the touches before it: the
    // screen's answer to them (a pane built, an animation started) may take
    // a long frame, and the whole wait follows it.
    bool startsAfterAnswer = false;
    // Touch events count from 1; waits have 0.
    uint64_t sequence = 0;

    bool isItemEvent() const { return !itemPath.isEmpty() || itemId != 0; }
};

} // namespace zo::vekit
