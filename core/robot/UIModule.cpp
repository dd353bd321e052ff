/*
 * Registers the keywords that touch the screen: taps, swipes and pinches. Each keyword body opens
 * a GestureScope, queues one gesture on the driver through it, and then calls a finish method that
 * blocks until the driver is done and throws if the gesture did not happen. The server turns such
 * an exception into a failed step for the test host. Gestures on a named item and gestures at a
 * point end differently, because only the former can miss their item.
 */
#include <stdexcept>
#include <string>

#include "core/robot/RobotModule.h"

namespace zo::kesk::test {

namespace {

// Held while one gesture keyword queues its gesture: finish() waits until
// the driver has played everything queued, so keywords never overlap, and
// fails the keyword when the gesture was not played: its item was not on the
// screen, or the driver gave up waiting. A keyword that throws before
// finishing still waits.
class GestureScope {
public:
    explicit GestureScope(RobotGestures* gestures)
        : m_gestures(gestures)
    {
        // Throwing here means the destructor never runs, so the null pointer is not used by it.
        if (!m_gestures)
            throw std::runtime_error("No gesture driver");
        // The driver's count is remembered before anything is queued, so misses of earlier
        // keywords are not blamed on this one.
        m_missedBefore = m_gestures->missedItems();
    }
    ~GestureScope()
    {
        // Reached with m_finished unset when the keyword body threw before finishing. The result
        // of the wait is dropped, since throwing while another exception unwinds would end the
        // program.
        if (!m_finished)
            m_gestures->waitUntilDone();
    }
    GestureScope(const GestureScope&) = delete;
    GestureScope& operator=(const GestureScope&) = delete;
    RobotGestures& driver() { return *m_gestures; }

    // For a gesture at a point.
    void finish()
    {
        // Set before the wait, so that a throw below does not make the destructor wait a second
        // time.
        m_finished = true;
        if (!m_gestures->waitUntilDone())
            throw std::runtime_error("The gesture was not played within the driver's waiting limit");
    }

    // For a gesture on the item of a name (narrowed by id and tag).
    void finishOnItem(const std::string& name, int id = 0, int tag = 0)
    {
        m_finished = true;
        // The result is kept until the misses have been compared: a missing item gets the more
        // telling message even if the wait failed too. With a count of 3 before and 4 after, the
        // keyword fails naming the item.
        const bool played = m_gestures->waitUntilDone();
        if (m_gestures->missedItems() != m_missedBefore)
            throw std::runtime_error("No item \"" + name + "\" on the screen (id " + std::to_string(id) + ", tag "
                + std::to_string(tag) + "): nothing was touched");
        if (!played)
            throw std::runtime_error("The gesture was not played within the driver's waiting limit");
    }

private:
    RobotGestures* m_gestures;
    unsigned m_missedBefore = 0;
    bool m_finished = false;
};

// Texts compared exactly: "Up" is not "up".
int directionCode(const std::string& direction)
{
    if (direction == "up")
        return 0;
    if (direction == "left")
        return 2;
    if (direction == "right")
        return 3;
    // "down" has no test of its own and ends here with every other text, so "Up" gives 1 as well.
    return 1;
}

int speedCode(const std::string& speed)
{
    if (speed == "slow")
        return 1;
    if (speed == "fast")
        return 2;
    if (speed == "very_fast")
        return 3;
    // "medium" and every unlisted text give 0.
    return 0;
}

} // namespace

void UIModule::setupKeywords(zo::robot::server& server, const RobotTestContext& context)
{
    // The bodies copy this pointer, so the context may go away after setup but the driver may not.
    // A null driver does not stop registration; each keyword then fails when it is run.
    RobotGestures* gestures = context.gestures;
    // The list of names given to doc() follows the order of the body's parameters, since arguments
    // are matched by position. Reorder one and the other has to follow.
    server.make_keyword()
        .name("Tap Button With Id")
        .doc("Taps the first screen item of a name, narrowed by id and tag. name: the item's name; id: the "
             "item's id, 0 for any; tag: the item's tag, 0 for any.",
            { "name", "id", "tag" })
        .body([gestures](std::string name, int id, int tag) {
            GestureScope scope(gestures);
            scope.driver().tap(name, id, tag, 0);
            scope.finishOnItem(name, id, tag);
        });
    server.make_keyword()
        .name("Tap Button")
        .doc("Taps the first screen item of a name. name: the item's name.", { "name" })
        .body([gestures](std::string name) {
            GestureScope scope(gestures);
            // Zeros for id and tag mean any, so the name alone picks the item; finishOnItem()
            // defaults to the same zeros for its message.
            scope.driver().tap(name, 0, 0, 0);
            scope.finishOnItem(name);
        });
    server.make_keyword()
        .name("Tap Button Short")
        .doc("Taps the first screen item of a name briefly. name: the item's name.", { "name" })
        .body([gestures](std::string name) {
            GestureScope scope(gestures);
            scope.driver().tapShort(name, 0, 0, 0);
            scope.finishOnItem(name);
        });
    server.make_keyword()
        .name("Double Tap")
        .doc("Taps the first screen item of a name twice. name: the item's name.", { "name" })
        .body([gestures](std::string name) {
            GestureScope scope(gestures);
            scope.driver().doubleTap(name, 0, 0, 0);
            scope.finishOnItem(name);
        });
    server.make_keyword()
        .name("Swipe Item Name And Id")
        .doc("Swipes across the first screen item of a name. name: the item's name; direction: up, down, left "
             "or right; speed: slow, medium, fast or very_fast; id: the item's id, 0 for any; tag: the item's tag, 0 "
             "for any.",
            { "name", "direction", "speed", "id", "tag" })
        .body([gestures](std::string name, std::string direction, std::string speed, int id, int tag) {
            GestureScope scope(gestures);
            // The texts become the driver's numbers here: "left" with "fast" is passed as
            // direction 2 and speed 2.
            scope.driver().swipe(name, directionCode(direction), speedCode(speed), id, tag, 0);
            scope.finishOnItem(name, id, tag);
        });
    server.make_keyword()
        .name("Pinch Out")
        .doc("Pinches outwards around a point in view coordinates. x: from the left; y: from the bottom.", { "x", "y" })
        .body([gestures](int x, int y) {
            GestureScope scope(gestures);
            // No item is named, so finish() checks only that the gesture was played and leaves the
            // miss count alone.
            scope.driver().pinchOut(static_cast<float>(x), static_cast<float>(y));
            scope.finish();
        });
    server.make_keyword()
        .name("Pinch In")
        .doc("Pinches inwards around a point in view coordinates. x: from the left; y: from the bottom.", { "x", "y" })
        .body([gestures](int x, int y) {
            GestureScope scope(gestures);
            scope.driver().pinchIn(static_cast<float>(x), static_cast<float>(y));
            scope.finish();
        });
}

} // namespace zo::kesk::test
