#pragma once

#include <string>

namespace zo::platform::accessory {

// The metadata of one connected accessory, from the side file that shares
// its socket's stem ("<stem>.info", key=value lines).
struct AccessoryInfo {
    std::string manufacturer;
    std::string name;
    std::string protocolString; // "protocol"
    std::string firmwareRevision;
    std::string serialNumber;

    // The side file of the socket at socketPath; false (fields left empty)
    // when it is missing, unreadable, a link, not a regular file or another
    // user's. Never blocks. Unknown keys are skipped.
    static bool readFor(const std::string& socketPath, AccessoryInfo& out);
    static std::string sideFilePath(const std::string& socketPath);
};

} // namespace zo::platform::accessory
