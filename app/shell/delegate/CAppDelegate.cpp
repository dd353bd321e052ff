#include "app/shell/delegate/CAppDelegate.h"

#include <memory>

#include "app/shell/delegate/IShellSession.h"
#include "app/ui/waveform/WaveformDataReducer.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/LogMessage.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIResource.h"

namespace zo::kesk {

namespace {

const zo::vekit::String kSessionLengthEvent("Session Length");

} // namespace

CAppDelegate::CAppDelegate(IShellSession& session, HostFrameFactory hostFrameFactory)
    : m_session(session)
    , m_hostFrameFactory(std::move(hostFrameFactory))
{
}

CAppDelegate::~CAppDelegate()
{
    // The navigation controller holds the root frame without owning it; the
    // frame goes last, with its item tree, so the process ends clean.
    m_hostFrame.reset();
}

void CAppDelegate::Initialize(std::shared_ptr<DirectoryMap> folders, const zo::vekit::String& bundleVersion)
{
    if (m_initialized) {
        // Once per process: a second root frame or session start-up would
        // run beside the first.
        return;
    }
    // A developer's line: standard error, never the log a user reads.
    zo::vekit::logMessage("CAppDelegate::Initialize\n");
    // The analytics session was opened by the start-up with its client.
    m_directoryMap = std::move(folders);
    zo::vekit::g_textureCache.setDirectoryMap(m_directoryMap);
    zo::vekit::UIResource::setDirectoryMap(m_directoryMap);
    m_session.setVersionString(bundleVersion);
    for (auto& reducer : m_reducers) {
        reducer = std::make_unique<WaveformDataReducer>();
    }
    m_session.setWaveformReducers(m_reducers[0].get(), m_reducers[1].get(), m_reducers[2].get());
    m_hostFrame = m_hostFrameFactory ? m_hostFrameFactory() : nullptr;
    if (m_hostFrame != nullptr) {
        m_hostFrame->setup();
        endLaunchStep();
        m_navController.pushFrame(m_hostFrame.get(), false);
        endLaunchStep();
    }
    // Queues `kUIMsgStartSession`, which comes back through the native pump and starts the core.
    m_session.initialize(m_directoryMap);
    Analytics::logEvent(kSessionLengthEvent, true);
    m_initialized = true;
}

void CAppDelegate::endLaunchStep()
{
    if (m_launchStepHook) {
        m_launchStepHook();
    }
}

void CAppDelegate::Start()
{
    m_session.start();
    m_watchdog.remember(m_session.samplePosition());
}

void CAppDelegate::Heartbeat()
{
    if (m_hibernating) {
        return;
    }
    if (m_watchdog.heartbeat(m_session.samplePosition())) {
        m_session.restartAudioOutput();
    }
}

void CAppDelegate::Hibernate()
{
    zo::vekit::logMessage("CAppDelegate::Hibernate\n");
    Analytics::endTimedEvent(kSessionLengthEvent);
    m_session.saveSession();
    m_session.enterBackground();
    if (m_session.isAnyDeckPlaying()) {
        Analytics::logEvent(zo::vekit::String("App enter background while dacks are playing"), false);
    } else {
        m_navController.purgeTextures(false);
    }
    zo::vekit::g_textureCache.purgeUnused();
    m_hibernating = true;
}

void CAppDelegate::wakeup()
{
    m_hibernating = false;
    zo::vekit::logMessage("CAppDelegate::wakeup\n");
    m_session.enterForeground();
    Analytics::logEvent(kSessionLengthEvent, true);
    m_watchdog.remember(m_session.samplePosition());
}

void CAppDelegate::OnEnterForeground()
{
    m_session.repostMixUploadStatus();
}

void CAppDelegate::OnResignActive()
{
    m_session.onWillResignActive();
}

void CAppDelegate::OnBecomeActive()
{
    m_session.onDidBecomeActive();
}

void CAppDelegate::OnRemotePlayPause()
{
    m_session.onRemoteControlToggle();
}

void CAppDelegate::OnMemoryWarning()
{
    m_navController.purgeTextures(false);
    zo::vekit::g_textureCache.purgeUnused();
}

bool CAppDelegate::IsUploading() const
{
    return m_session.isMixUploadPending();
}

bool CAppDelegate::IsUploadRunning() const
{
    return m_session.isMixUploadRunning();
}

void CAppDelegate::ShutDown()
{
    zo::vekit::logMessage("CAppDelegate::ShutDown\n");
    m_session.shutdown();
}

} // namespace zo::kesk
