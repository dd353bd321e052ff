/*
 * Plays robot gestures through the navigation controller's test gesture driver, turning plain
 * strings and coordinates into vekit types on the way. Each action fetches the driver anew through
 * driver(), so none is held between two calls, and an action without a driver ends in an
 * exception. Only missedItems() puts up with a missing driver.
 */
#include "app/shell/robot/NavControllerRobotGestures.h"

#include <stdexcept>

#include "vekit/ui/UINavController.h"
#include "vekit/ui/UITestGestureDriver.h"

namespace zo::kesk {

std::shared_ptr<zo::vekit::UITestGestureDriver> NavControllerRobotGestures::driver()
{
    // lock() yields a shared reference, or null once the driver is gone, so the driver can't be
    // destroyed in the middle of a gesture.
    std::shared_ptr<zo::vekit::UITestGestureDriver> driver = m_navController.getGestureDriver().lock();
    if (!driver)
        throw std::runtime_error("No gesture driver");
    return driver;
}

void NavControllerRobotGestures::tap(const std::string& name, int id, int tag, int matchIndex)
{
    driver()->tap(zo::vekit::String(name), id, tag, matchIndex);
}

void NavControllerRobotGestures::tapShort(const std::string& name, int id, int tag, int matchIndex)
{
    driver()->tapShort(zo::vekit::String(name), id, tag, matchIndex);
}

void NavControllerRobotGestures::doubleTap(const std::string& name, int id, int tag, int matchIndex)
{
    driver()->doubleTap(zo::vekit::String(name), id, tag, matchIndex);
}

void NavControllerRobotGestures::swipe(
    const std::string& name, int direction, int speed, int id, int tag, int matchIndex)
{
    driver()->swipe(zo::vekit::String(name), direction, speed, id, tag, matchIndex);
}

void NavControllerRobotGestures::pinchOut(float x, float y)
{
    driver()->pinchOut(zo::vekit::UIPoint(x, y));
}

void NavControllerRobotGestures::pinchIn(float x, float y)
{
    driver()->pinchIn(zo::vekit::UIPoint(x, y));
}

bool NavControllerRobotGestures::waitUntilDone()
{
    return driver()->waitUntilDone();
}

unsigned NavControllerRobotGestures::missedItems() const
{
    // A const method can't call the non-const driver(). Without a driver the count reads as 0
    // instead of throwing.
    std::shared_ptr<zo::vekit::UITestGestureDriver> driver = m_navController.getGestureDriver().lock();
    return driver ? driver->missedItems() : 0;
}

} // namespace zo::kesk
