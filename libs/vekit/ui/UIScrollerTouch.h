#pragma once

#include <cstdint>

#include "vekit/base/UIPoint.h"

namespace zo::vekit {

// One open touch on a scrolling item.
struct UIScrollerTouch {
    enum State { kPending = 0, kVerticalScroll = 1, kHorizontal = 2, kScrollStrip = 3, kRowDrag = 6 };

    int32_t touchId = 0;
    int32_t state = kPending;
    UIPoint start;
    UIPoint current;
    // Start point minus (content x, content top).
    UIPoint startInContent;
    // Serial of the item that received the touch-began; 0 = none.
    int32_t targetSerial = 0;
    // Set by consumeTap: the tap is not reported.
    bool tapConsumed = false;
    // Fractional row at the top when the touch began.
    float startRow = 0;
};

} // namespace zo::vekit
