#pragma once

#include <functional>

#include "app/shell/delegate/MainLoopTimers.h"

namespace zo::kesk {

class CAppDelegate;
class IShellSession;
class IShellViewController;

// The application delegate's life cycle: each platform event becomes, in a
// fixed order, calls on the logger, the core delegate and the view
// controller, and the background check runs every 10 s while in the
// background until the output may stop. Main thread only.
class AppLifecycle {
public:
    // A desktop window is never inactive: minimized or hidden is the
    // background, everything else active.
    enum class State { Active = 0, Background = 2 };
    static constexpr double kBackgroundCheckInterval = 10.0;

    // now: the main loop's clock, in seconds.
    using Clock = std::function<double()>;

    AppLifecycle(CAppDelegate& core, IShellSession& session, IShellViewController& viewController,
        MainLoopTimers& timers, Clock clock);
    ~AppLifecycle();
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;

    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();
    void didBecomeActive();
    void willTerminate();
    // The 10-s background check.
    void checkAudiobus();

    State applicationState() const { return m_state; }
    bool isBackgroundCheckRunning() const { return m_backgroundTimer != 0; }

private:
    void stopBackgroundCheck();

    CAppDelegate& m_core;
    IShellSession& m_session;
    IShellViewController& m_viewController;
    MainLoopTimers& m_timers;
    Clock m_clock;
    State m_state = State::Active;
    int m_backgroundTimer = 0;
};

} // namespace zo::kesk
