#include <string>

#include "core/robot/RobotModule.h"

namespace zo::kesk::test {

namespace {

// Held while one gesture keyword queues its gesture: leaving it waits until
// the driver has played everything queued, so keywords never overlap.
class GestureScope {
public:
    explicit GestureScope(RobotGestures* gestures)
        : m_gestures(gestures)
    {
        if (!m_gestures)
            throw std::runtime_error("No gesture driver");
    }
    ~GestureScope() { m_gestures->waitUntilDone(); }
    GestureScope(const GestureScope&) = delete;
    GestureScope& operator=(const GestureScope&) = delete;
    RobotGestures& driver() { return *m_gestures; }

private:
    RobotGestures* m_gestures;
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
    return 0;
}

} // namespace

void UIModule::setupKeywords(zo::robot::server& server, const RobotTestContext& context)
{
    RobotGestures* gestures = context.gestures;
    server.make_keyword()
        .name("Tap Button With Id")
        .doc("Taps the first screen item of a name, narrowed by id and tag. name: the item's name; id: the "
             "item's id, 0 for any; tag: the item's tag, 0 for any.",
            { "name", "id", "tag" })
        .body([gestures](std::string name, int id, int tag) {
            GestureScope scope(gestures);
            scope.driver().tap(name, id, tag, 0);
        });
    server.make_keyword()
        .name("Tap Button")
        .doc("Taps the first screen item of a name. name: the item's name.", { "name" })
        .body([gestures](std::string name) {
            GestureScope scope(gestures);
            scope.driver().tap(name, 0, 0, 0);
        });
    server.make_keyword()
        .name("Tap Button Short")
        .doc("Taps the first screen item of a name briefly. name: the item's name.", { "name" })
        .body([gestures](std::string name) {
            GestureScope scope(gestures);
            scope.driver().tapShort(name, 0, 0, 0);
        });
    server.make_keyword()
        .name("Double Tap")
        .doc("Taps the first screen item of a name twice. name: the item's name.", { "name" })
        .body([gestures](std::string name) {
            GestureScope scope(gestures);
            scope.driver().doubleTap(name, 0, 0, 0);
        });
    server.make_keyword()
        .name("Swipe Item Name And Id")
        .doc("Swipes across the first screen item of a name. name: the item's name; direction: up, down, left "
             "or right; speed: slow, medium, fast or very_fast; id: the item's id, 0 for any; tag: the item's tag, 0 "
             "for any.",
            { "name", "direction", "speed", "id", "tag" })
        .body([gestures](std::string name, std::string direction, std::string speed, int id, int tag) {
            GestureScope scope(gestures);
            scope.driver().swipe(name, directionCode(direction), speedCode(speed), id, tag, 0);
        });
    server.make_keyword()
        .name("Pinch Out")
        .doc("Pinches outwards around a point in view coordinates. x: from the left; y: from the bottom.", { "x", "y" })
        .body([gestures](int x, int y) {
            GestureScope scope(gestures);
            scope.driver().pinchOut(static_cast<float>(x), static_cast<float>(y));
        });
    server.make_keyword()
        .name("Pinch In")
        .doc("Pinches inwards around a point in view coordinates. x: from the left; y: from the bottom.", { "x", "y" })
        .body([gestures](int x, int y) {
            GestureScope scope(gestures);
            scope.driver().pinchIn(static_cast<float>(x), static_cast<float>(y));
        });
}

} // namespace zo::kesk::test
