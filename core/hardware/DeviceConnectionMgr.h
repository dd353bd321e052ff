#pragma once

#include <cstdint>
#include <functional>

#include "vekit/base/Command.h"

// Finds the maker's controllers and audio interface among the connected
// accessories and tells the session manager about every connection: the
// command hook receives command 134, the connection hook (connected,
// connection id). Both hooks run on the main thread and do nothing until
// the session installs its own.
//
// The accessory discovery itself comes with the controller support; until
// then no device is ever reported.
class DeviceConnectionMgr {
public:
    using CommandHook = std::function<void(const Command&)>;
    using ConnectionHook = std::function<void(bool connected, uint32_t connectionId)>;

    DeviceConnectionMgr();
    ~DeviceConnectionMgr();
    DeviceConnectionMgr(const DeviceConnectionMgr&) = delete;
    DeviceConnectionMgr& operator=(const DeviceConnectionMgr&) = delete;

    void setCommandHook(CommandHook hook) { m_commandHook = std::move(hook); }
    void setConnectionHook(ConnectionHook hook) { m_connectionHook = std::move(hook); }

    // Asks the accessory observer to report the accessories already connected.
    void checkConnectedDevices();
    // Disconnects every controller connection.
    void shutdown();

private:
    CommandHook m_commandHook;
    ConnectionHook m_connectionHook;
};
