#include "app/shell/delegate/AppLifecycle.h"

#include "app/shell/delegate/CAppDelegate.h"
#include "app/shell/delegate/IShellSession.h"
#include "app/shell/delegate/IShellViewController.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

AppLifecycle::AppLifecycle(CAppDelegate& core, IShellSession& session, IShellViewController& viewController,
    MainLoopTimers& timers, Clock clock)
    : m_core(core)
    , m_session(session)
    , m_viewController(viewController)
    , m_timers(timers)
    , m_clock(std::move(clock))
{
}

AppLifecycle::~AppLifecycle()
{
    stopBackgroundCheck();
}

void AppLifecycle::willResignActive()
{
    m_core.OnResignActive();
    m_viewController.deactivateGlRendering();
    // Last, so that what rendering's end logs (a burst of UI stalls still
    // open) is kept. The user defaults are queued on the session's file
    // writer at every change, which the session's saves wait for.
    zo::logger::Logger::instance().stop();
}

void AppLifecycle::didEnterBackground()
{
    // Already the background for everything called from here: the upload
    // hand-over's first tick asks.
    m_state = State::Background;
    m_viewController.deactivateGlRendering();
    if (m_core.IsUploading() && !m_core.IsUploadRunning()) {
        m_viewController.startUploadTransitionTimer();
    }
    m_core.Hibernate();
    // Entering twice leaves one check running.
    stopBackgroundCheck();
    m_backgroundTimer = m_timers.schedule(m_clock(), kBackgroundCheckInterval, [this] { checkAudiobus(); });
}

void AppLifecycle::willEnterForeground()
{
    m_core.wakeup();
    m_viewController.activateGlRendering();
    if (m_viewController.isUploadTransitionTimerValid()) {
        m_viewController.cancelUploadTransitionTimer();
    }
    m_core.OnEnterForeground();
    stopBackgroundCheck();
    m_state = State::Active;
}

void AppLifecycle::didBecomeActive()
{
    zo::logger::Logger::instance().start();
    m_viewController.activateGlRendering();
    m_viewController.postAppLaunchCountNotification();
    m_core.OnBecomeActive();
    m_viewController.checkBattery();
    m_state = State::Active;
}

void AppLifecycle::willTerminate()
{
    stopBackgroundCheck();
    m_viewController.stopAnimation();
    // The loop's end stopped the logger: what the shutdown says (its wait
    // for the file writer above all) is kept; the start-up's finish stops
    // it again.
    zo::logger::Logger::instance().start();
    m_core.ShutDown();
}

void AppLifecycle::checkAudiobus()
{
    if (m_state != State::Background || m_session.keepsAudioAlive()) {
        return;
    }
    if (!m_session.isOutputHibernated()) {
        m_session.enterBackground();
    }
    stopBackgroundCheck();
}

void AppLifecycle::stopBackgroundCheck()
{
    m_timers.cancel(m_backgroundTimer);
    m_backgroundTimer = 0;
}

} // namespace zo::kesk
