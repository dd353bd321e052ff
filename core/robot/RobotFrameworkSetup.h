#pragma once

#include <memory>
#include <string>

#include "core/robot/RobotServer.h"

namespace zo::kesk {

// The launch sequence's robot setup. With feature toggle 0 ("robot") set,
// builds the robot server and starts it on RobotServer::kPort at
// configuredAddress (the setting "Robot Server Address"; loopback when
// empty, any other address logged). A port that cannot be bound is logged
// and the application runs on without the robot: the answer is then null,
// as it is without the toggle.
std::unique_ptr<RobotServer> setupRobotFramework(const RobotTestContext& context,
    std::unique_ptr<zo::robot::Transport> transport, const std::string& configuredAddress);

} // namespace zo::kesk
