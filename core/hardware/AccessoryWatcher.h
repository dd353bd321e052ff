#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hardware/AccessoryStream.h"

namespace ZO::PADO2 {

// One connected external accessory as the platform describes it.
struct ConnectedAccessory {
    uint32_t connectionId = 0; // assigned by the watcher, never reused
    std::string manufacturer;
    std::string protocolString;
    std::string firmwareRevision; // "" when the device gave none
};

// A change in the set of connected accessories.
struct AccessoryEvent {
    bool connected = false;
    ConnectedAccessory accessory;
};

// The platform's view of the connected external accessories, used on the
// main thread only: the platform layer implements it, the application
// installs it in the device connection manager.
class AccessoryWatcher {
public:
    virtual ~AccessoryWatcher() = default;

    // Every accessory connected now.
    virtual std::vector<ConnectedAccessory> connectedAccessories() = 0;
    // The connections and disconnections since the last call, in order.
    virtual std::vector<AccessoryEvent> takeEvents() = 0;
    // The streams of a connected accessory; null (and a log line) when it
    // cannot be reached.
    virtual std::unique_ptr<AccessoryStream> openStream(uint32_t connectionId) = 0;
};

} // namespace ZO::PADO2
