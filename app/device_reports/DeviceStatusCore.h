#pragma once

#include <cstdint>

#include "vekit/base/Command.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// What the device reports call on the core (the session manager in the
// application). Main thread only.
class DeviceStatusCore {
public:
    virtual ~DeviceStatusCore() = default;
    virtual void postUIMessage(const zo::vekit::UIMessage& message) = 0;
    virtual void onBatteryState(bool analysisAllowed) = 0;
    virtual void reportAvailableDiskSpace(int64_t mebibytes) = 0;
    // 0 when the documents folder can be written, else the errno of why not.
    virtual void reportStorageWriteError(int error) = 0;
    virtual void postUIMessage250() = 0;
    virtual void handleCommand(Command& command) = 0;
};

} // namespace zo::kesk
