/*
 * Keeps one Connection for each recognised controller, from arrival to removal. pollAccessories
 * drives it: ids queued by the gone handlers and the watcher's disconnect events lead to teardown,
 * and an arrival leads to a scan of the connected accessories. A new device gets its accessory and
 * adapter, then its session, and its stream opens only after the listener is in place; the hooks
 * are told last. Teardown closes the session first and tells the hooks while the entry is still in
 * the map.
 */
#include "core/hardware/DeviceConnectionMgr.h"

#include <cstdlib>

#include "core/hardware/AccessorySession.h"
#include "core/hardware/BellacInOut.h"
#include "core/hardware/FennelAccessory.h"
#include "core/hardware/FennelInOut.h"
#include "core/hardware/OrrinInOut.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "core/hardware/TactraTamsinAccessory.h"
#include "core/hardware/TamsinInOut.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"

namespace {

zo::logger::Logger& log()
{
    return zo::logger::Logger::instance();
}

} // namespace

// One created device. The session goes first (its input thread runs the
// accessory's stop), then the accessory, then the adapter it spoke to.
struct DeviceConnectionMgr::Connection {
    int32_t kind = 0;
    std::unique_ptr<ZO::PADO2::ControllerCallback> callback;
    std::unique_ptr<ZO::PADO2::Accessory> accessory;
    std::unique_ptr<ZO::PADO2::AccessorySession> session;
    bool disconnected = false;

    // After disconnectDevice the session is closed here a second time, so closeSession must bear
    // being repeated. The accessory drops its session and listener pointers before the adapter is
    // destroyed.
    ~Connection()
    {
        if (session)
            session->closeSession();
        session.reset();
        if (accessory) {
            accessory->setSession(nullptr);
            accessory->clearListener();
        }
        accessory.reset();
        callback.reset();
    }
};

// The hooks start as functions that do nothing, so they can be called without a check; an empty
// std::function would throw.
DeviceConnectionMgr::DeviceConnectionMgr()
    : m_commandHook([](const Command&) {})
    , m_connectionHook([](bool, uint32_t) {})
{
}

DeviceConnectionMgr::~DeviceConnectionMgr()
{
    // Cleared in the body, while the other members still exist: a gone handler running during the
    // close uses m_goneMutex and m_goneIds. No disconnect command is sent on this path; shutdown()
    // does that.
    m_connections.clear();
}

// Takes the number after the last dot: "1.4.27" gives 27 and "12" gives 12. An empty revision, a
// trailing dot or text without leading digits gives 0.
uint32_t DeviceConnectionMgr::firmwareNumberOf(const std::string& revision)
{
    size_t dot = revision.rfind('.');
    std::string last = dot == std::string::npos ? revision : revision.substr(dot + 1);
    if (last.empty() && dot == std::string::npos)
        last = "0";
    return static_cast<uint32_t>(std::atoi(last.c_str()));
}

// May run again at any arrival, since accessoryDidConnect skips ids that are already in the map.
void DeviceConnectionMgr::checkConnectedDevices()
{
    if (m_watcher == nullptr)
        return;
    for (const auto& accessory : m_watcher->connectedAccessories()) {
        if (accessory.manufacturer == kManufacturer)
            accessoryDidConnect(accessory);
    }
}

void DeviceConnectionMgr::pollAccessories()
{
    std::vector<uint32_t> gone;
    {
        std::lock_guard<std::mutex> lock(m_goneMutex);
        // The list is swapped out and handled after the lock is released. disconnectDevice joins
        // the input thread, and if that thread were waiting for m_goneMutex in its gone handler,
        // neither could go on.
        gone.swap(m_goneIds);
    }
    for (uint32_t id : gone) {
        // The id may be queued although its connection has already been removed through a watcher
        // event.
        if (m_connections.count(id) == 0)
            continue;
        disconnectDevice(id);
        removeConnection(id);
    }
    if (m_watcher == nullptr)
        return;
    bool anyConnected = false;
    for (const auto& event : m_watcher->takeEvents()) {
        if (event.connected) {
            anyConnected = true;
            continue;
        }
        if (event.accessory.manufacturer != kManufacturer)
            continue;
        // The order matters: disconnectDevice needs the entry to find the kind and notify the
        // hooks, and only then may it be erased. If the gone list already dealt with this id, both
        // calls do nothing.
        disconnectDevice(event.accessory.connectionId);
        removeConnection(event.accessory.connectionId);
    }
    // A connection notice only says that something arrived: look at all.
    if (anyConnected)
        checkConnectedDevices();
}

void DeviceConnectionMgr::accessoryDidConnect(const ZO::PADO2::ConnectedAccessory& accessory)
{
    if (accessory.protocolString.empty() || m_watcher == nullptr)
        return;
    uint32_t id = accessory.connectionId;
    if (m_connections.count(id) != 0)
        return;
    if (!createDevice(accessory.protocolString, id))
        return;
    Connection& connection = *m_connections[id];
    connection.session
        = std::make_unique<ZO::PADO2::AccessorySession>(*connection.accessory, accessory.firmwareRevision);
    // The handler only queues the id. Tearing down from the input thread would make closeSession
    // wait for the thread it runs on, so pollAccessories does it later.
    connection.session->setGoneHandler([this, id] {
        std::lock_guard<std::mutex> lock(m_goneMutex);
        m_goneIds.push_back(id);
    });
    connection.accessory->setSession(connection.session.get());
    // The adapter listens from the first event on: the input thread starts
    // the accessory as soon as the session opens.
    if (connection.callback)
        connection.accessory->setListener(connection.callback.get());
    // A session that does not open is not reported; the device then stays
    // silent.
    if (auto stream = m_watcher->openStream(id))
        connection.session->openSession(std::move(stream));
    // Must come before didConnectDevice, whose command reads m_firmwareNumber. The manager holds a
    // single number, so it belongs to the device connected last.
    setFirmwareNumber(firmwareNumberOf(accessory.firmwareRevision));
    didConnectDevice(id);
}

// Picks the device by an exact match of the whole protocol string and files the new Connection
// under its id, still without a session. The adapter gets a raw pointer to the accessory, which is
// destroyed before it, so an adapter's destructor must not use that pointer.
bool DeviceConnectionMgr::createDevice(const std::string& protocol, uint32_t connectionId)
{
    const std::string prefix = std::string(kProtocolPrefix) + ".turnovadj.";
    auto connection = std::make_unique<Connection>();
    if (protocol == prefix + "tactratamsin") {
        connection->kind = kMixer;
        connection->accessory = std::make_unique<ZO::PADO2::Turnova::TactraTamsin::Accessory>();
        connection->callback = std::make_unique<TamsinInOut>(connection->accessory.get());
    } else if (protocol == prefix + "tactrabellac") {
        connection->kind = kFourDeck;
        connection->accessory = std::make_unique<ZO::PADO2::Turnova::TactraBellac::Accessory>();
        connection->callback = std::make_unique<BellacInOut>(connection->accessory.get());
    } else if (protocol == prefix + "tactraorrin") {
        connection->kind = kTwoDeck;
        connection->accessory = std::make_unique<ZO::PADO2::Turnova::TactraOrrin::Accessory>();
        connection->callback = std::make_unique<OrrinInOut>(connection->accessory.get());
    } else if (protocol == prefix + "fennel") {
        connection->kind = kAudioInterface;
        connection->accessory = std::make_unique<ZO::PADO2::Turnova::Fennel::Accessory>();
        connection->callback = std::make_unique<FennelInOut>(connection->accessory.get());
        log().logf("Initialized Fennel with deviceID %d for protocol %s...\n", static_cast<int>(connectionId),
            protocol.c_str());
    } else {
        log().logf("couldn't create device... protocol unknown\n");
        return false;
    }
    // emplace would leave an existing entry as it is and drop the new one; accessoryDidConnect has
    // ruled that out by checking the id first.
    m_connections.emplace(connectionId, std::move(connection));
    return true;
}

ZO::PADO2::Accessory* DeviceConnectionMgr::findAccessory(uint32_t connectionId) const
{
    auto found = m_connections.find(connectionId);
    return found == m_connections.end() ? nullptr : found->second->accessory.get();
}

bool DeviceConnectionMgr::removeConnection(uint32_t connectionId)
{
    return m_connections.erase(connectionId) != 0;
}

// The connection command goes out even when the stream did not open, because the only things
// checked here are the entry and its accessory.
void DeviceConnectionMgr::didConnectDevice(uint32_t connectionId)
{
    auto found = m_connections.find(connectionId);
    if (found == m_connections.end() || !found->second->accessory) {
        log().logf("didConnectDevice() invalid connection\n");
        return;
    }
    Connection& connection = *found->second;
    if (connection.callback) {
        // Set already before the session opened; the input thread reads it.
        if (connection.accessory->listener() != connection.callback.get())
            connection.accessory->setListener(connection.callback.get());
        log().logf("didConnectDevice() successfull\n");
    } else {
        log().logf("didConnectDevice() failed\n");
    }
    Command command(kCmdControllerConnection);
    command.setParam(CommandKey::kEnable, true);
    command.setParam(CommandKey::Controller::kFirmware, static_cast<unsigned int>(m_firmwareNumber));
    command.setParam(CommandKey::Controller::kKind, static_cast<int>(connection.kind));
    m_commandHook(command);
    m_connectionHook(true, connectionId);
}

// Needs the entry still in the map, and disconnectDevice calls it after the session is closed, so
// no input thread is using the listener when it is cleared.
void DeviceConnectionMgr::didDisconnectDevice(uint32_t connectionId)
{
    auto found = m_connections.find(connectionId);
    if (found == m_connections.end() || !found->second->accessory) {
        log().logf("didDisconnectDevice() invalid connection\n");
        return;
    }
    Connection& connection = *found->second;
    if (connection.callback) {
        connection.accessory->clearListener();
        log().logf("didDisconnectDevice() successful\n");
    } else {
        log().logf("didDisconnectDevice() failed\n");
    }
    Command command(kCmdControllerConnection);
    command.setParam(CommandKey::kEnable, false);
    command.setParam(CommandKey::Controller::kKind, static_cast<int>(connection.kind));
    m_commandHook(command);
    m_connectionHook(false, connectionId);
}

void DeviceConnectionMgr::disconnectDevice(uint32_t connectionId)
{
    auto found = m_connections.find(connectionId);
    if (found == m_connections.end() || !found->second->accessory || found->second->disconnected)
        return;
    Connection& connection = *found->second;
    // Marks the entry before the work starts, so a second call for the same id returns at once and
    // the hooks hear of the disconnect once. The entry itself stays until removeConnection, and
    // findAccessory still returns its accessory.
    connection.disconnected = true;
    // The input thread may be inside onData: closing the session joins it,
    // and it runs the accessory's one stop on its way out.
    if (connection.session)
        connection.session->closeSession();
    connection.accessory->setSession(nullptr);
    didDisconnectDevice(connectionId);
}

void DeviceConnectionMgr::shutdown()
{
    log().logf("Device Connection mgr shutdown called\n");
    // Entries are disconnected but not erased, as erasing inside this loop would invalidate its
    // iterator. For the same reason a hook must not remove connections while this runs.
    for (auto& entry : m_connections)
        disconnectDevice(entry.first);
}
