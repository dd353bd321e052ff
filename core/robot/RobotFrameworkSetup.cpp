/*
 * Decides at launch whether the robot server runs and on which address. The toggle is checked
 * first, then the configured address is accepted or replaced by the default, and only then is the
 * server built and started. The caller owns the returned server.
 */
#include "core/robot/RobotFrameworkSetup.h"

#include <arpa/inet.h>

#include "vekit/base/FeatureToggle.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {
constexpr int kToggleRobot = 0;
} // namespace

bool isLoopbackAddress(const std::string& address)
{
    in_addr parsed {};
    return inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

std::unique_ptr<RobotServer> setupRobotFramework(const RobotTestContext& context,
    std::unique_ptr<zo::robot::Transport> transport, const std::string& configuredAddress)
{
    if (!zo::vekit::FeatureToggle(kToggleRobot))
        return nullptr;
    std::string address = RobotServer::kDefaultAddress;
    if (isLoopbackAddress(configuredAddress)) {
        zo::logger::Logger::instance().logf("Robot Server Address from settings: %s\n", configuredAddress.c_str());
        address = configuredAddress;
    } else if (!configuredAddress.empty()) {
        // Anyone who reaches another address could drive the application.
        zo::logger::Logger::instance().logf(
            "Robot Server Address from settings is not a loopback address, serving on %s: %s\n", address.c_str(),
            configuredAddress.c_str());
    }
    auto robot = std::make_unique<RobotServer>(context, std::move(transport));
    try {
        robot->start(address, RobotServer::kPort);
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("Robot server not started: %s\n", error.what());
        // start binds before it creates the thread, so after a failed bind the server's destructor
        // finds nothing to join.
        return nullptr;
    }
    return robot;
}

} // namespace zo::kesk
