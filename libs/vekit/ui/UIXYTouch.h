#pragma once

#include <cstdint>

#include "vekit/base/UIPoint.h"

namespace zo::vekit {

// One open finger on an XY pad; points in UI coordinates, the start time in
// wall-clock seconds.
struct UIXYTouch {
    UIPoint current;
    UIPoint previous;
    int32_t touchId = 0;
    double startTime = 0;
    bool beganOnMarker = false;
};

} // namespace zo::vekit
