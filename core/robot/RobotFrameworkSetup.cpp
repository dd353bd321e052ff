#include "core/robot/RobotFrameworkSetup.h"

#include "vekit/base/FeatureToggle.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {
constexpr int kToggleRobot = 0;
}

std::unique_ptr<RobotServer> setupRobotFramework(const RobotTestContext& context,
    std::unique_ptr<zo::robot::Transport> transport, const std::string& configuredAddress)
{
    if (!zo::vekit::FeatureToggle(kToggleRobot))
        return nullptr;
    std::string address = RobotServer::kDefaultAddress;
    if (!configuredAddress.empty()) {
        // Anyone who reaches this address can drive the application.
        zo::logger::Logger::instance().logf("Robot Server Address from settings: %s\n", configuredAddress.c_str());
        address = configuredAddress;
    }
    auto robot = std::make_unique<RobotServer>(context, std::move(transport));
    try {
        robot->start(address, RobotServer::kPort);
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("Robot server not started: %s\n", error.what());
        return nullptr;
    }
    return robot;
}

} // namespace zo::kesk
