#pragma once

#include <cstdint>

// One jog-wheel event as a controller delivers it.
struct JogEvent {
    int32_t position = 0; // wheel position (or jog index) as reported; not read by the bridge
    int32_t time = 0; // the controller's time stamp, in ticks of its jog clock
    int32_t delta = 0; // wheel movement since the previous event, in jog ticks
    bool fastClock = false; // true: the time stamp counts at 96000 Hz; false: at 88200 Hz
};
