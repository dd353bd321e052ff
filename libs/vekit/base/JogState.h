#pragma once

#include <cstdint>

// A deck's jog record as the audio thread reads it once per buffer. Ticks
// received since the reader's previous read = tickCount - ticksAtLastRead.
struct JogState {
    float velocity = 0.0f; // smoothed wheel speed; 1.0 is 555 jog ticks per second
    float bend = 0.0f; // the last pitch-bend value
    bool touched = false; // the platter is touched
    bool bendHeld = false; // the bend control is held
    bool armed = false; // scratching armed: under the hand, or coasting after release
    bool scratchHold = false; // a coasting wheel slowed to normal speed
    bool moved = false; // the wheel moved since scratching was armed
    int32_t tickCount = 0; // all jog ticks received since start
    int32_t ticksAtLastRead = 0; // tickCount when the audio thread last read the record
};
