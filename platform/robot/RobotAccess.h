#pragma once

#include <string>

namespace zo::platform::robot {

// The file in the application's private folder that holds the address.
inline constexpr const char* kRobotAddressFileName = "robot-address";

// The per-run secret a robot client must put first in the server's path, so
// that reaching the loopback port is not enough to drive the application.
// 32 hexadecimal digits from the system's random source.
std::string makeRobotSecret();

// The address a test host's Remote library takes as it is:
// "http://<host:port>/<secret>/RPC2".
std::string robotAddress(const std::string& hostAndPort, const std::string& secret);

// Writes the address and a line feed to path, readable by the user only
// (0600), replacing an older file without following a link there. Throws
// std::runtime_error with the reason.
void writeRobotAddressFile(const std::string& path, const std::string& address);

} // namespace zo::platform::robot
