/*
 * Forwards the device reports to the SessionMgr without changing them. The battery decision and
 * postUIMessage250 go to its notices() part, the rest to the session manager itself.
 */
#include "app/device_reports/SessionMgrDeviceStatusCore.h"

#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

void SessionMgrDeviceStatusCore::postUIMessage(const zo::vekit::UIMessage& message)
{
    m_session.postUIMessage(message);
}
void SessionMgrDeviceStatusCore::onBatteryState(bool analysisAllowed)
{
    m_session.notices().onBatteryState(analysisAllowed);
}
void SessionMgrDeviceStatusCore::reportAvailableDiskSpace(int64_t mebibytes)
{
    m_session.reportAvailableDiskSpace(mebibytes);
}
void SessionMgrDeviceStatusCore::reportStorageWriteError(int error)
{
    m_session.reportStorageWriteError(error);
}

void SessionMgrDeviceStatusCore::postUIMessage250()
{
    m_session.notices().postUIMessage250();
}
void SessionMgrDeviceStatusCore::handleCommand(Command& command)
{
    m_session.handleCommand(command);
}

} // namespace zo::kesk
