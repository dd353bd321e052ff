#pragma once

#include <memory>
#include <string>

#include "core/robot/RobotServer.h"

namespace zo::kesk {

// The launch sequence's robot setup. With feature toggle 0 ("robot") set,
// builds the robot server and starts it on RobotServer::kPort at
// configuredAddress (the setting "Robot Server Address"; 127.0.0.1 when
// empty or not a loopback address, with a log line). A port that cannot be bound is logged
// and the application runs on without the robot: the answer is then null,
// as it is without the toggle.
// An IPv4 address of the loopback network (127.0.0.0/8), in dotted text.
bool isLoopbackAddress(const std::string& address);

std::unique_ptr<RobotServer> setupRobotFramework(const RobotTestContext& context,
    std::unique_ptr<zo::robot::Transport> transport, const std::string& configuredAddress);

} // namespace zo::kesk
