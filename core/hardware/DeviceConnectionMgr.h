#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/hardware/AccessoryWatcher.h"
#include "vekit/base/Command.h"

namespace ZO::PADO2 {
class Accessory;
class AccessorySession;
class ControllerCallback;
} // namespace ZO::PADO2

// Finds the maker's controllers and audio interface among the connected
// accessories, creates for each its model accessory and the adapter that
// maps its controls, opens its session and tells the session manager about
// every connection: the command hook receives `kCmdControllerConnection`, the connection
// hook (connected, connection id).
//
// Main thread only, except the sessions' input threads, which merely note
// a device that went away; pollAccessories reports it on the main thread.
class DeviceConnectionMgr {
public:
    using CommandHook = std::function<void(const Command&)>;
    using ConnectionHook = std::function<void(bool connected, uint32_t connectionId)>;

    // The manufacturer text of the maker's accessories.
    static constexpr const char* kManufacturer = "Corvane";
    // The protocol strings are this prefix plus the model's tail.
    static constexpr const char* kProtocolPrefix = "com.corvane";

    enum DeviceKind : int32_t { kMixer = 1, kFourDeck = 2, kTwoDeck = 3, kAudioInterface = 4 };

    DeviceConnectionMgr();
    ~DeviceConnectionMgr();
    DeviceConnectionMgr(const DeviceConnectionMgr&) = delete;
    DeviceConnectionMgr& operator=(const DeviceConnectionMgr&) = delete;

    void setCommandHook(CommandHook hook) { m_commandHook = std::move(hook); }
    void setConnectionHook(ConnectionHook hook) { m_connectionHook = std::move(hook); }

    // Not owned; null (the default) sees no accessory at all.
    void setWatcher(ZO::PADO2::AccessoryWatcher* watcher) { m_watcher = watcher; }

    // Connects every accessory of the maker that is connected now.
    void checkConnectedDevices();
    // Once per frame: the watcher's connections and disconnections, and the
    // devices whose stream ended.
    void pollAccessories();
    // Disconnects every connection in ascending id order; the records stay
    // until the manager goes.
    void shutdown();

    // The model accessory and adapter of the protocol under id; false (and a
    // log line) for an unknown protocol. An existing record for id stays.
    bool createDevice(const std::string& protocol, uint32_t connectionId);
    ZO::PADO2::Accessory* findAccessory(uint32_t connectionId) const;
    // False when the id is absent.
    bool removeConnection(uint32_t connectionId);
    void setFirmwareNumber(uint32_t number) { m_firmwareNumber = number; }
    void didConnectDevice(uint32_t connectionId);
    void didDisconnectDevice(uint32_t connectionId);

    size_t connectionCount() const { return m_connections.size(); }

    // The last "."-piece of a revision through atoi; 0 for none.
    static uint32_t firmwareNumberOf(const std::string& revision);

private:
    struct Connection;

    void accessoryDidConnect(const ZO::PADO2::ConnectedAccessory& accessory);
    void disconnectDevice(uint32_t connectionId);

    CommandHook m_commandHook;
    ConnectionHook m_connectionHook;
    ZO::PADO2::AccessoryWatcher* m_watcher = nullptr;
    uint32_t m_firmwareNumber = 0;
    std::map<uint32_t, std::unique_ptr<Connection>> m_connections;

    // Ids whose device went away, noted by the sessions' input threads.
    std::mutex m_goneMutex;
    std::vector<uint32_t> m_goneIds;
};
