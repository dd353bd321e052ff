#pragma once

#include "vekit/base/String.h"
#include "vekit/base/UIPoint.h"

namespace zo::vekit {

// What the test gesture driver needs of its host: the touch entry points and
// the lookup of item positions by name path or name.
class UITestGestureDriverDelegate {
public:
    virtual ~UITestGestureDriverDelegate() = default;

    virtual int touchBegan(const UIPoint&) { return 0; }
    virtual int touchMoved(const UIPoint&, const UIPoint&) { return 0; }
    virtual int touchEnded(const UIPoint&, const UIPoint&) { return 0; }
    virtual bool findItemPositionByPath(const String&, int, int, UIPoint&, unsigned) { return false; }
    virtual bool findItemPosition(const String&, int, int, UIPoint&, unsigned) { return false; }
};

} // namespace zo::vekit
