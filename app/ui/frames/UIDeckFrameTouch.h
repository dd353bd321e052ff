#pragma once

#include <cstdint>

#include "vekit/base/UIPoint.h"

namespace zo::kesk {

// One finger on a deck frame, from touch-down to touch-up.
struct UIDeckFrameTouch {
    // What the finger is doing (the phone's kinds; the tablet adds its own).
    enum Kind : int32_t {
        kUndecided = 0, // near the bottom edge on a plain item: may pull the browser
        kOrdinary = 1, // forwarded to the child under it
        kScrollButton = 2, // may become a layout swipe or a drawer drag
        kLayoutSwipe = 4,
        kNearDrawer = 5, // near the drawer's right edge: may drag the drawer
        kDrawerDrag = 6,
        kBrowserPull = 7,
        kBesideDrawer = 8, // beside the open drawer: closes it, reaches nothing
    };

    int32_t touchId = 0;
    zo::vekit::UIPoint start;
    zo::vekit::UIPoint current;
    zo::vekit::UIPoint velocity; // points per second (tablet only)
    double time = 0; // seconds at touch-down (the tablet updates it on every move)
    int32_t targetSerial = 0; // child that receives the touch; 0 = none
    int32_t kind = kUndecided;
};

} // namespace zo::kesk
