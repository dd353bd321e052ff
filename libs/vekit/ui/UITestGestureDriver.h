#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "vekit/base/String.h"
#include "vekit/base/UIPoint.h"
#include "vekit/ui/UITestGestureEvent.h"

namespace zo::vekit {

class UITestGestureDriverDelegate;

// Plays scripted touch gestures into the toolkit for automated interface
// tests: taps, swipes, drags and pinches on items named by a dotted path
// (or id, tag and match index) or at absolute points.
//
// Two threads meet here. A caller (normally not the main thread) queues
// gestures; step(), on the main thread once per display frame, paces them
// by the toolkit's touch clock (currentTime(), which a test replaces with a
// clock of its own, so that a loaded machine cannot stretch a gesture),
// resolves item positions against the current tree and delivers the
// touches that are due to the delegate. Item lookups therefore never run
// beside changes of the tree.
class UITestGestureDriver {
public:
    explicit UITestGestureDriver(UITestGestureDriverDelegate* delegate);
    // Queued events are discarded.
    virtual ~UITestGestureDriver();
    UITestGestureDriver(const UITestGestureDriver&) = delete;
    UITestGestureDriver& operator=(const UITestGestureDriver&) = delete;

    // count taps on the item, each held holdTime seconds, 0.1 s apart.
    void tapRepeated(const String& path, int id, int tag, int matchIndex, unsigned count, float holdTime);
    // Held 0.1 s.
    void tap(const String& path, int id, int tag, int matchIndex);
    // Held 0.01 s.
    void tapShort(const String& path, int id, int tag, int matchIndex);
    // Two taps held 0.2 s each.
    void doubleTap(const String& path, int id, int tag, int matchIndex);
    // direction 0 up, 1 down, 2 left, 3 right; speed 0 normal, 1 slow,
    // 2 fast, 3 very fast.
    void swipe(const String& path, int direction, int speed, int id, int tag, int matchIndex);
    // Down at the item's centre, moves from the offset from to the offset to
    // over duration seconds in 1/30-s steps, up at to.
    void drag(
        const String& path, int id, int tag, int matchIndex, const UIPoint& from, const UIPoint& to, float duration);
    // Two fingers at absolute points moving together for 0.5 s.
    void twoFingerGesture(const UIPoint& from1, const UIPoint& to1, const UIPoint& from2, const UIPoint& to2);
    void pinchOut(const UIPoint& center);
    void pinchIn(const UIPoint& center);
    // Blocks until every touch queued so far was delivered (polling every
    // 100 ms, at most 30 s), then 500 ms more; false when it gave up. Never
    // succeeds on the main thread, which delivers the touches.
    bool waitUntilDone();
    // Gestures dropped so far because no item had their path.
    unsigned missedItems() const { return m_missedItems.load(); }
    // Main thread, once per display frame, after the frame's animations:
    // delivers the touches whose time came. A wait runs from the time the
    // step before it was due, so that late frames do not add up over a drag's
    // moves; a touch-down or touch-up starts the next wait when it is
    // delivered, so a hold lasts its time and never shares a step with its
    // touch-up; the pause after a gesture starts at the step after its last
    // touch. The first step of a gesture queued while the driver was idle is
    // due at once.
    virtual void step();

    UITestGestureDriverDelegate* delegate() const { return m_delegate; }
    // For tests: the polling interval, the number of polls and the pause
    // after them used by waitUntilDone.
    void setWaitTiming(std::chrono::milliseconds poll, int maxPolls, std::chrono::milliseconds settle);

private:
    // Where an item gesture's touches go once its touch-began was resolved.
    struct ResolvedGesture {
        String path;
        int32_t id = 0;
        bool found = false;
        UIPoint base;
        UIPoint last;
    };

    void queue(std::vector<UITestGestureEvent> events);
    UITestGestureEvent touchEvent(
        int kind, const String& path, int id, int tag, int matchIndex, const UIPoint& point, const UIPoint& previous);
    static UITestGestureEvent waitEvent(float seconds);
    // The pause after a gesture, from the step after its last touch.
    static UITestGestureEvent pauseAfterGesture();
    void appendDrag(std::vector<UITestGestureEvent>& events, const String& path, int id, int tag, int matchIndex,
        const UIPoint& from, const UIPoint& to, float duration);
    void deliver(UITestGestureEvent event);
    // The centre of the item an item event names. A plain name (no dots)
    // reaches the match a user can see and touch first, so that a hidden
    // item of the same name does not take the touch; a dotted path, or a
    // name only unseen items carry, is looked up in the whole tree.
    bool findTarget(const UITestGestureEvent& event, UIPoint& centre) const;

    UITestGestureDriverDelegate* m_delegate;
    std::deque<UITestGestureEvent> m_pending;
    std::mutex m_pendingMutex;
    // Sequence number of the last touch step delivered, and of the last
    // one handed out.
    std::atomic<uint64_t> m_lastExecuted { 0 };
    std::atomic<uint64_t> m_lastQueued { 0 };
    std::atomic<unsigned> m_missedItems { 0 };
    // Main thread only.
    std::vector<ResolvedGesture> m_gestures;
    // When the queue's first event is due (touch clock seconds), while it
    // has one.
    bool m_pacing = false;
    double m_due = 0;
    std::chrono::milliseconds m_poll { 100 };
    int m_maxPolls = 300;
    std::chrono::milliseconds m_settle { 500 };
};

} // namespace zo::vekit
