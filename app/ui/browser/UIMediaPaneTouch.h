#pragma once

#include <cstdint>

namespace zo::kesk {

// The one finger a media pane tracks, from touch-down to lift or cancel.
// Points are in the toolkit's coordinates (y up).
struct UIMediaPaneTouch {
    enum State : int32_t {
        kUndecided = 0,
        kPassedOn = 1, // the touched child (usually the list) has it
        kPaneSwipe = 2,
        kFocusPanelDrag = 3,
    };

    int32_t touchId = 0;
    float startX = 0.0f;
    float startY = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    int32_t targetSerial = 0; // the child that gets the finger's events; 0 none
    int32_t state = kUndecided;
    float velocityX = 0.0f; // points per second at the last move
    float velocityY = 0.0f;
    double lastMoveTime = 0.0; // seconds; 0 before the first move
};

} // namespace zo::kesk
