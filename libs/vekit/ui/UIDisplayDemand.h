#pragma once

#include <vector>

namespace zo::vekit {

class UIItem;

// Whether the screen may look different from the last drawn frame. Anything
// that changes what is shown (a touch, an animation step, a message, an item
// that moves, fades, hides or changes its content) asks for a frame; the
// shell draws only while a frame is asked for, so an unchanged screen costs
// no drawing at all. Process-wide, like the frame counter: items do not know
// which view shows them.
//
// A frame is asked for the whole screen, unless the change lies inside an
// item redrawn on its own (UIItem::setRedrawnEveryFrame): such a frame
// redraws only the areas of those that asked over the kept screen
// (ScreenRedraw).
class UIDisplayDemand {
public:
    // Any thread. The whole screen, or on the main thread inside a Within
    // scope of an item redrawn every frame, that item's area only.
    static void request();
    // Main thread: a change of what item draws.
    static void requestFor(const UIItem& item);
    // Main thread: a frame for a change that shows only through items told
    // of it before that frame is drawn (each of which asks for its own area
    // as it changes).
    static void requestFrameOnly();
    static bool pending();
    // Returns whether a frame was asked for and clears the demand.
    static bool take();
    // Returns whether a frame for the whole screen was asked for since the
    // last call and clears that; the screen cache calls it.
    static bool takeWholeScreen();
    // Main thread: the outermost items redrawn on their own inside which a
    // change asked since the last call (see UIItem::outermostRedrawnEveryFrame),
    // each once; cleared. Only compared, never followed: one may be gone.
    static std::vector<const void*> takeAskedAreas();

    // While it lives, request() on this thread is requestFor(item): for
    // changes made on an item's behalf by the parts it draws with.
    class Within {
    public:
        explicit Within(const UIItem& item);
        ~Within();
        Within(const Within&) = delete;
        Within& operator=(const Within&) = delete;

    private:
        const UIItem* m_outer;
    };
};

} // namespace zo::vekit
