#pragma once

#include <string>

namespace zo::kesk {

// The test gesture driver as the interface keywords see it: gestures are
// queued (any thread) and played by the driver; waitUntilDone blocks until
// they were (true), or until the driver's waiting limit (false).
class RobotGestures {
public:
    virtual ~RobotGestures() = default;
    virtual void tap(const std::string& name, int id, int tag, int matchIndex) = 0;
    virtual void tapShort(const std::string& name, int id, int tag, int matchIndex) = 0;
    virtual void doubleTap(const std::string& name, int id, int tag, int matchIndex) = 0;
    // direction 0 up, 1 down, 2 left, 3 right; speed 0 normal, 1 slow, 2 fast, 3 very fast.
    virtual void swipe(const std::string& name, int direction, int speed, int id, int tag, int matchIndex) = 0;
    // At a point of the toolkit's view coordinates.
    virtual void pinchOut(float x, float y) = 0;
    virtual void pinchIn(float x, float y) = 0;
    virtual bool waitUntilDone() = 0;
    // Gestures on items dropped so far because no item of their name was on
    // the screen.
    virtual unsigned missedItems() const = 0;
};

} // namespace zo::kesk
