#pragma once

#include <cstdint>

#include "vekit/base/UIPoint.h"

namespace zo::vekit {

// One open finger on a slider. Points are UI coordinates; the start time is
// wall-clock seconds.
struct TouchHelper {
    int32_t touchId = 0;
    UIPoint current;
    UIPoint previous;
    UIPoint grabOffset;
    UIPoint start;
    float startValue = 0;
    double startTime = 0;
    bool grabbing = false;
    bool active = false;
    bool snapped = false;
    bool moving = false;
};

} // namespace zo::vekit
