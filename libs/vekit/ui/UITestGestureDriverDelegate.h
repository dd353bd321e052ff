#pragma once

#include "vekit/base/String.h"
#include "vekit/base/UIPoint.h"

namespace zo::vekit {

// What the test gesture driver needs of its host: the touch entry points,
// the lookup of item positions by name path or name, and whether a point is
// on the screen (an item still sliding in can be found but not touched).
class UITestGestureDriverDelegate {
public:
    virtual ~UITestGestureDriverDelegate() = default;

    virtual int touchBegan(const UIPoint&) { return 0; }
    virtual int touchMoved(const UIPoint&, const UIPoint&) { return 0; }
    virtual int touchEnded(const UIPoint&, const UIPoint&) { return 0; }
    virtual bool findItemPositionByPath(const String&, int, int, UIPoint&, unsigned) { return false; }
    virtual bool findItemPosition(const String&, int, int, UIPoint&, unsigned) { return false; }
    virtual bool isOnScreen(const UIPoint&) { return true; }
};

} // namespace zo::vekit
