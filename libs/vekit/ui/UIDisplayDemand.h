#pragma once

namespace zo::vekit {

// Whether the screen may look different from the last drawn frame. Anything
// that changes what is shown (a touch, an animation step, a message, an item
// that moves, fades, hides or changes its content) asks for a frame; the
// shell draws only while a frame is asked for, so an unchanged screen costs
// no drawing at all. Process-wide, like the frame counter: items do not know
// which view shows them.
class UIDisplayDemand {
public:
    static void request();
    static bool pending();
    // Returns whether a frame was asked for and clears the demand.
    static bool take();
};

} // namespace zo::vekit
