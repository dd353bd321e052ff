#pragma once

namespace zo::vekit {

class UITestGestureDriverDelegate;

// Plays scripted touches into the toolkit for automated interface tests.
// This is the part the navigation controller drives: it is created with the
// controller as its delegate, and step() delivers the touches queued for
// the current display frame on the main thread. No gesture operations queue
// touches yet, so a step delivers nothing.
class UITestGestureDriver {
public:
    explicit UITestGestureDriver(UITestGestureDriverDelegate* delegate);
    virtual ~UITestGestureDriver();

    // Main thread, once per display frame, before the animation pass.
    virtual void step();

    UITestGestureDriverDelegate* delegate() const { return m_delegate; }

private:
    UITestGestureDriverDelegate* m_delegate;
};

} // namespace zo::vekit
