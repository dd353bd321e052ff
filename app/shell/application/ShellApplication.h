#pragma once

#include <SDL_events.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/delegate/AppLifecycle.h"
#include "app/shell/delegate/MainLoopTimers.h"
#include "vekit/base/String.h"

namespace zo::vekit {
class UserDefaults;
}

namespace zo::kesk {

class CAppDelegate;
class DirectoryMap;
class HeartbeatThread;
class IShellSession;
class ShellViewController;

// The application object: launches the shell (window and view controller,
// heartbeat, core start-up), runs the main loop and turns the window's
// events into the life cycle: minimized or hidden is the background,
// restored is the foreground, closing (or a quit request) resigns active and
// terminates. Main thread only; the heartbeat arrives as an SDL user event.
class ShellApplication {
public:
    struct Options {
        zo::vekit::String bundleVersion;
        // A phone's landscape window; 1024 x 768 gives the tablet layouts.
        int widthPoints = 1136;
        int heightPoints = 640;
        // Polled by the loop (signals).
        std::function<bool()> quitRequested;
        // Once the window is open, before the core starts.
        std::function<void(SDL_Window* window)> windowOpened;
        // Once the loop has ended, before the core terminates (the robot
        // server stops while the session's command queue still runs).
        std::function<void()> loopEnded;
        // Whether the window still shows when the loop ends (not after its
        // display went away): its screens are then kept, dimmed, under the
        // quit's notice of the files left to write. None: never.
        std::function<bool()> windowShownAtEnd;
        std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(1);
        // A PNG file for one drawn frame (checks without a display); empty for none.
        std::string frameCapturePath;
    };

    ShellApplication(CAppDelegate& core, IShellSession& session, zo::vekit::UserDefaults& defaults,
        std::shared_ptr<DirectoryMap> folders, Options options);
    ~ShellApplication();
    ShellApplication(const ShellApplication&) = delete;
    ShellApplication& operator=(const ShellApplication&) = delete;

    // The launch sequence; false (with a log line) when there is no GL view.
    // The core is initialised before the first frame tick.
    bool didFinishLaunching();
    // Becomes active, runs the loop until a quit, then terminates. maxFrames:
    // negative for no limit.
    void run(int maxFrames = -1);

    // One SDL event before the view sees it; true when consumed.
    bool handleEvent(const SDL_Event& event);
    void heartbeat();

    AppLifecycle& lifecycle() { return *m_lifecycle; }
    ShellViewController& viewController() { return *m_viewController; }
    MainLoopTimers& timers() { return m_timers; }
    double now() const;

private:
    void enterBackground();
    void enterForeground();
    void scheduleViewTimers();

    CAppDelegate& m_core;
    IShellSession& m_session;
    zo::vekit::UserDefaults& m_defaults;
    std::shared_ptr<DirectoryMap> m_folders;
    Options m_options;
    MainLoopTimers m_timers;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::unique_ptr<ShellViewController> m_viewController;
    std::unique_ptr<AppLifecycle> m_lifecycle;
    std::unique_ptr<HeartbeatThread> m_heartbeat;
    uint32_t m_heartbeatEvent = 0;
    bool m_terminated = false;
};

} // namespace zo::kesk
