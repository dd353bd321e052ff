#pragma once

#include <memory>

#include "core/robot/RobotGestures.h"

namespace zo::vekit {
class UINavController;
class UITestGestureDriver;
} // namespace zo::vekit

namespace zo::kesk {

// The keywords' gestures played by the navigation controller's test gesture
// driver (created on first use). The controller is not owned.
class NavControllerRobotGestures : public RobotGestures {
public:
    explicit NavControllerRobotGestures(zo::vekit::UINavController& navController)
        : m_navController(navController)
    {
    }

    void tap(const std::string& name, int id, int tag, int matchIndex) override;
    void tapShort(const std::string& name, int id, int tag, int matchIndex) override;
    void doubleTap(const std::string& name, int id, int tag, int matchIndex) override;
    void swipe(const std::string& name, int direction, int speed, int id, int tag, int matchIndex) override;
    void pinchOut(float x, float y) override;
    void pinchIn(float x, float y) override;
    bool waitUntilDone() override;
    unsigned missedItems() const override;

private:
    // A shared reference for the length of one call; throws when the
    // controller has none (the keyword fails).
    std::shared_ptr<zo::vekit::UITestGestureDriver> driver();

    zo::vekit::UINavController& m_navController;
};

} // namespace zo::kesk
