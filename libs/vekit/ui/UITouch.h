#pragma once

#include <cstdint>

namespace zo::vekit {

// One open touch of a frame.
struct UITouch {
    // Last known position, UI coordinates.
    float x = 0.0f;
    float y = 0.0f;
    // Serial of the item that receives the touch's events; 0 = none.
    int32_t targetSerial = 0;
    int32_t touchId = 0;
};

} // namespace zo::vekit
