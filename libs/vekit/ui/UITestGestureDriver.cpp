/*
 * Turns each scripted gesture into a list of touch and wait events, which step() later plays
 * against the clock. A gesture call builds its whole list, appends it to m_pending under the mutex
 * and returns before its touches are delivered. Step takes out the events whose time has come and,
 * with the mutex released, passes them in order to deliver(), which turns item offsets into screen
 * points and calls the delegate. Touches are numbered as they are built, and waitUntilDone()
 * compares the last number handed out with the last one played.
 */
#include "vekit/ui/UITestGestureDriver.h"

#include <algorithm>
#include <thread>

#include "vekit/base/CurrentTime.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/UITestGestureDriverDelegate.h"

namespace zo::vekit {

namespace {

// Seconds between the steps of a drag or two-finger gesture.
constexpr float kStepTime = 1.0f / 30.0f;
// Pause after every gesture, and between the taps of a repeated tap.
constexpr float kAfterGesture = 1.5f;
constexpr float kBetweenTaps = 0.1f;
constexpr float kTwoFingerDuration = 0.5f;

UIPoint lerp(const UIPoint& a, const UIPoint& b, float f)
{
    return UIPoint(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y));
}

UIPoint plus(const UIPoint& a, const UIPoint& b)
{
    return UIPoint(a.x + b.x, a.y + b.y);
}

} // namespace

// The delegate is kept as a plain pointer and not deleted here, so it must outlive the last step.
// With a null delegate, touches still leave the queue and count as played, but go nowhere.
UITestGestureDriver::UITestGestureDriver(UITestGestureDriverDelegate* delegate)
    : m_delegate(delegate)
{
}

UITestGestureDriver::~UITestGestureDriver() = default;

void UITestGestureDriver::setWaitTiming(std::chrono::milliseconds poll, int maxPolls, std::chrono::milliseconds settle)
{
    m_poll = poll;
    m_maxPolls = maxPolls;
    m_settle = settle;
}

UITestGestureEvent UITestGestureDriver::touchEvent(
    int kind, const String& path, int id, int tag, int matchIndex, const UIPoint& point, const UIPoint& previous)
{
    UITestGestureEvent event;
    event.kind = kind;
    event.itemPath = path;
    event.itemId = id;
    event.itemTag = tag;
    event.matchIndex = matchIndex;
    event.point = point;
    event.previous = previous;
    // Numbers start at 1, so a new driver with both counters at 0 has nothing to wait for. The
    // number is taken before the event reaches m_pending, so a waitUntilDone() begun in between
    // still covers it.
    event.sequence = m_lastQueued.fetch_add(1) + 1;
    return event;
}

UITestGestureEvent UITestGestureDriver::waitEvent(float seconds)
{
    UITestGestureEvent event;
    event.kind = UITestGestureEvent::kWait;
    event.wait = seconds;
    return event;
}

UITestGestureEvent UITestGestureDriver::pauseAfterGesture()
{
    UITestGestureEvent event = waitEvent(kAfterGesture);
    event.startsAfterAnswer = true;
    return event;
}

// Takes the mutex once for the whole gesture, so gestures queued from two threads follow one
// another instead of mixing their touches.
void UITestGestureDriver::queue(std::vector<UITestGestureEvent> events)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    for (auto& event : events) {
        m_pending.push_back(std::move(event));
    }
}

// A double tap becomes down, 0.2 s, up, 0.1 s, down, 0.2 s, up, 0.1 s and then the 1.5 s pause. A
// count of 0 queues the pause alone.
void UITestGestureDriver::tapRepeated(
    const String& path, int id, int tag, int matchIndex, unsigned count, float holdTime)
{
    std::vector<UITestGestureEvent> events;
    const UIPoint centre(0, 0);
    for (unsigned i = 0; i < count; ++i) {
        events.push_back(touchEvent(UITestGestureEvent::kTouchBegan, path, id, tag, matchIndex, centre, centre));
        events.push_back(waitEvent(holdTime));
        events.push_back(touchEvent(UITestGestureEvent::kTouchEnded, path, id, tag, matchIndex, centre, centre));
        events.push_back(waitEvent(kBetweenTaps));
    }
    events.push_back(pauseAfterGesture());
    queue(std::move(events));
}

void UITestGestureDriver::tap(const String& path, int id, int tag, int matchIndex)
{
    tapRepeated(path, id, tag, matchIndex, 1, 0.1f);
}

void UITestGestureDriver::tapShort(const String& path, int id, int tag, int matchIndex)
{
    tapRepeated(path, id, tag, matchIndex, 1, 0.01f);
}

void UITestGestureDriver::doubleTap(const String& path, int id, int tag, int matchIndex)
{
    tapRepeated(path, id, tag, matchIndex, 2, 0.2f);
}

// The touch goes down at the item's centre even when from is another offset; the first move then
// brings it onto the path. A duration of 0 or less gives no moves, just the touch-down and a
// touch-up at to.
void UITestGestureDriver::appendDrag(std::vector<UITestGestureEvent>& events, const String& path, int id, int tag,
    int matchIndex, const UIPoint& from, const UIPoint& to, float duration)
{
    events.push_back(
        touchEvent(UITestGestureEvent::kTouchBegan, path, id, tag, matchIndex, UIPoint(0, 0), UIPoint(0, 0)));
    UIPoint current = from;
    if (duration > 0) {
        float t = 0;
        do {
            events.push_back(waitEvent(kStepTime));
            t += kStepTime;
            // The last step can carry t past duration, so the clamp makes it land on to. In a 0.3
            // s drag from (0, 0) to (0, 200), the third step has t = 0.1 and f = 1/3, so y is
            // about 66.7.
            const float f = std::clamp(t / duration, 0.0f, 1.0f);
            const UIPoint p = lerp(from, to, f);
            events.push_back(touchEvent(UITestGestureEvent::kTouchMoved, path, id, tag, matchIndex, p, current));
            current = p;
        } while (t < duration);
    }
    events.push_back(touchEvent(UITestGestureEvent::kTouchEnded, path, id, tag, matchIndex, to, current));
    events.push_back(pauseAfterGesture());
}

void UITestGestureDriver::drag(
    const String& path, int id, int tag, int matchIndex, const UIPoint& from, const UIPoint& to, float duration)
{
    std::vector<UITestGestureEvent> events;
    appendDrag(events, path, id, tag, matchIndex, from, to, duration);
    queue(std::move(events));
}

void UITestGestureDriver::swipe(const String& path, int direction, int speed, int id, int tag, int matchIndex)
{
    // An unlisted speed keeps these values, 100 points in 0.3 s. Speed 0 covers 200 points in 0.3
    // s, speed 1 covers 100 in 0.6 s, speed 2 covers 400 in 0.3 s and speed 3 covers 400 in 0.15
    // s.
    float duration = 0.3f;
    float distance = 100;
    switch (speed) {
    case 0:
        distance = 200;
        break;
    case 1:
        duration = 0.6f;
        break;
    case 2:
        distance = 400;
        break;
    case 3:
        duration = 0.15f;
        distance = 400;
        break;
    default:
        break;
    }
    // Offsets have y growing upwards, so up is positive. An unknown direction leaves the end at
    // the centre: the finger goes down, stays put for the duration and lifts.
    UIPoint end(0, 0);
    switch (direction) {
    case 0:
        end = UIPoint(0, distance);
        break;
    case 1:
        end = UIPoint(0, -distance);
        break;
    case 2:
        end = UIPoint(-distance, 0);
        break;
    case 3:
        end = UIPoint(distance, 0);
        break;
    default:
        break;
    }
    drag(path, id, tag, matchIndex, UIPoint(0, 0), end, duration);
}

void UITestGestureDriver::twoFingerGesture(
    const UIPoint& from1, const UIPoint& to1, const UIPoint& from2, const UIPoint& to2)
{
    // Without a path and with id 0, isItemEvent() is false, so deliver() skips the lookup and uses
    // the points as they are.
    const String none;
    std::vector<UITestGestureEvent> events;
    events.push_back(touchEvent(UITestGestureEvent::kTouchBegan, none, 0, 0, 0, from1, from1));
    events.push_back(touchEvent(UITestGestureEvent::kTouchBegan, none, 0, 0, 0, from2, from2));
    // Events carry no finger number; a move or lift is tied to its finger only by the previous
    // point, so each finger needs its own.
    UIPoint last1 = from1;
    UIPoint last2 = from2;
    float t = 0;
    do {
        events.push_back(waitEvent(kStepTime));
        t += kStepTime;
        const float f = std::clamp(t / kTwoFingerDuration, 0.0f, 1.0f);
        const UIPoint p1 = lerp(from1, to1, f);
        const UIPoint p2 = lerp(from2, to2, f);
        events.push_back(touchEvent(UITestGestureEvent::kTouchMoved, none, 0, 0, 0, p1, last1));
        events.push_back(touchEvent(UITestGestureEvent::kTouchMoved, none, 0, 0, 0, p2, last2));
        last1 = p1;
        last2 = p2;
    } while (t < kTwoFingerDuration);
    events.push_back(touchEvent(UITestGestureEvent::kTouchEnded, none, 0, 0, 0, to1, last1));
    events.push_back(touchEvent(UITestGestureEvent::kTouchEnded, none, 0, 0, 0, to2, last2));
    events.push_back(pauseAfterGesture());
    queue(std::move(events));
}

void UITestGestureDriver::pinchOut(const UIPoint& c)
{
    // The fingers start 20 apart and end 200 apart on a horizontal line around c; pinchIn() runs
    // the same line backwards.
    twoFingerGesture(UIPoint(c.x - 10, c.y), UIPoint(c.x - 100, c.y), UIPoint(c.x + 10, c.y), UIPoint(c.x + 100, c.y));
}

void UITestGestureDriver::pinchIn(const UIPoint& c)
{
    twoFingerGesture(UIPoint(c.x - 100, c.y), UIPoint(c.x - 10, c.y), UIPoint(c.x + 100, c.y), UIPoint(c.x + 10, c.y));
}

bool UITestGestureDriver::waitUntilDone()
{
    // Read once, so gestures queued during the wait do not prolong it.
    const uint64_t target = m_lastQueued.load();
    int polls = 0;
    while (m_lastExecuted.load() < target) {
        // The counter is compared before this limit, so touches that finish during the last sleep
        // still count as success.
        if (polls == m_maxPolls) {
            return false;
        }
        std::this_thread::sleep_for(m_poll);
        ++polls;
    }
    // Also slept when nothing was pending. The 1.5 s pause after the last gesture may still be
    // queued on return, because waits have no number.
    std::this_thread::sleep_for(m_settle);
    return true;
}

// m_due follows the planned schedule, not the frames. After a touch-down at 10.00 and a next step
// only at 10.11, the 1/30 s waits end at 10.033, 10.067 and 10.1, so three moves go out in that
// step and the fourth wait runs to 10.133.
void UITestGestureDriver::step()
{
    const double now = currentTime();
    std::vector<UITestGestureEvent> due;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        if (m_pending.empty()) {
            return;
        }
        // After an idle spell m_due is left over from an older gesture, and a list that opens with
        // a wait would seem long overdue.
        if (!m_pacing) {
            m_pacing = true;
            m_due = now;
        }
        while (!m_pending.empty()) {
            UITestGestureEvent& event = m_pending.front();
            if (event.kind == UITestGestureEvent::kWait) {
                if (event.startsAfterAnswer) {
                    if (!due.empty()) {
                        break;
                    }
                    // Cleared so that the restart happens once; otherwise each step would move
                    // m_due to now again and the wait would never end.
                    event.startsAfterAnswer = false;
                    m_due = now;
                }
                const double end = m_due + static_cast<double>(std::max(event.wait, 0.0f));
                if (end > now) {
                    // The wait stays at the front with m_due unchanged and holds back everything
                    // behind it.
                    break;
                }
                m_due = end;
            } else if (event.kind >= UITestGestureEvent::kTouchBegan && event.kind <= UITestGestureEvent::kTouchEnded) {
                if (event.kind != UITestGestureEvent::kTouchMoved) {
                    m_due = now;
                }
                due.push_back(std::move(event));
            }
            m_pending.pop_front();
        }
        // A gesture queued once these ran out starts at its first step.
        m_pacing = !m_pending.empty();
    }
    // Delivered outside the lock: a delegate's handler may queue a gesture.
    for (auto& event : due) {
        const uint64_t sequence = event.sequence;
        deliver(std::move(event));
        // Stored after deliver() returns, so a waiting thread sees a touch as done only once its
        // handler has run. A missed item counts too and does not hold up waitUntilDone(). The
        // maximum keeps the counter from going back if two threads queue in another order than
        // they took their numbers.
        m_lastExecuted.store(std::max(m_lastExecuted.load(), sequence));
    }
}

// Relies on deliver() having checked m_delegate. A negative match index is treated as 0, and both
// lookups get the same index.
bool UITestGestureDriver::findTarget(const UITestGestureEvent& event, UIPoint& centre) const
{
    const auto match = static_cast<unsigned>(std::max(event.matchIndex, 0));
    if (event.itemPath.find('.') == String::npos
        && m_delegate->findItemPosition(event.itemPath, event.itemId, event.itemTag, centre, match)) {
        return true;
    }
    return m_delegate->findItemPositionByPath(event.itemPath, event.itemId, event.itemTag, centre, match);
}

// An item's position is looked up once, at touch-down; later offsets are added to that centre even
// if the item has moved since. With the centre at (150, 300), an offset of (0, 200) gives (150,
// 500).
void UITestGestureDriver::deliver(UITestGestureEvent event)
{
    if (!m_delegate) {
        return;
    }
    if (event.isItemEvent()) {
        // Path and id alone identify a running gesture. That is enough because gestures are played
        // in turn, and a touch-up removes its entry before the next touch-down on the same item.
        auto gesture = std::find_if(m_gestures.begin(), m_gestures.end(),
            [&event](const ResolvedGesture& g) { return g.id == event.itemId && g.path == event.itemPath; });
        if (event.kind == UITestGestureEvent::kTouchBegan) {
            if (gesture == m_gestures.end()) {
                m_gestures.push_back(ResolvedGesture { event.itemPath, event.itemId, false, {}, {} });
                // The push_back may have moved the elements, so the iterator is taken again.
                gesture = m_gestures.end() - 1;
            }
            UIPoint centre;
            const bool found = findTarget(event, centre);
            // An item found outside the screen (a pane still sliding in)
            // cannot be touched there: the tap counts as missed, so a script
            // can tap again once it is in place.
            gesture->found = found && m_delegate->isOnScreen(centre);
            if (!gesture->found) {
                // The name comes from a script: it must not end the line early.
                zo::logger::Logger::instance().logf("UITestGestureDriver: no item \"%s\"%s (id %d, tag %d, match %d)\n",
                    zo::vekit::loggableText(event.itemPath.c_str()).c_str(), found ? " on the screen" : "",
                    event.itemId, event.itemTag, event.matchIndex);
                ++m_missedItems;
                return;
            }
            gesture->base = centre;
            event.point = plus(centre, event.point);
            gesture->last = event.point;
        } else if (gesture != m_gestures.end() && gesture->found) {
            event.point = plus(gesture->base, event.point);
            event.previous = gesture->last;
            gesture->last = event.point;
        }
        // Removed whether or not the item was found, so the list holds only gestures in progress.
        if (event.kind == UITestGestureEvent::kTouchEnded && gesture != m_gestures.end()) {
            m_gestures.erase(gesture);
        }
    }
    switch (event.kind) {
    case UITestGestureEvent::kTouchBegan:
        m_delegate->touchBegan(event.point);
        break;
    case UITestGestureEvent::kTouchMoved:
        m_delegate->touchMoved(event.point, event.previous);
        break;
    case UITestGestureEvent::kTouchEnded:
        m_delegate->touchEnded(event.point, event.previous);
        break;
    default:
        break;
    }
}

} // namespace zo::vekit
