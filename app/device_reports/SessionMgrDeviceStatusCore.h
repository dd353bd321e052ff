/*
 * Adapts the SessionMgr to the DeviceStatusCore interface, so the reporting code can work without
 * knowing the session manager.
 */
#pragma once

#include "app/device_reports/DeviceStatusCore.h"

namespace zo::kesk {

class SessionMgr;

// The device reports delivered to the application's session manager (not owned).
class SessionMgrDeviceStatusCore : public DeviceStatusCore {
public:
    explicit SessionMgrDeviceStatusCore(SessionMgr& session)
        : m_session(session)
    {
    }
    void postUIMessage(const zo::vekit::UIMessage& message) override;
    void onBatteryState(bool analysisAllowed) override;
    void reportAvailableDiskSpace(int64_t mebibytes) override;
    void reportStorageWriteError(int error) override;
    void postUIMessage250() override;
    void handleCommand(Command& command) override;

private:
    // Held by reference, so the session manager must outlive this object.
    SessionMgr& m_session;
};

} // namespace zo::kesk
