#pragma once

#include <algorithm>
#include <memory>

#include "platform/ui/GLView.h"

namespace zo::vekit {
class UINavController;
}

namespace zo::platform::ui {

// Drives a GLView and the navigation controller it owns: one tick per
// display refresh (input from the test driver, animations, the top frame's
// update), then a draw while rendering is on. Main thread only.
class GLViewController {
public:
    // navController: borrowed from the application when given; otherwise
    // viewDidLoad makes one of its own.
    explicit GLViewController(std::unique_ptr<GLSurface> surface, zo::vekit::UINavController* navController = nullptr);
    virtual ~GLViewController();
    GLViewController(const GLViewController&) = delete;
    GLViewController& operator=(const GLViewController&) = delete;

    // Sets the view up, creates the navigation controller, leaves rendering
    // off and calls setupView. False when the view has no GL context.
    bool viewDidLoad();
    // Where a host builds and pushes its frames; nothing here.
    virtual void setupView() { }
    // The display-link callback.
    void drawFrame();
    virtual void updateTick();
    void activateGlRendering();
    // Once: the top frame lets go of what it holds for drawing and GL is flushed.
    void deactivateGlRendering();
    void viewWillAppear() { activateGlRendering(); }
    void viewWillDisappear() { deactivateGlRendering(); }

    // Pumps SDL events into the view and runs frameTick once per refresh
    // until the window closes or maxFrames frames have run (negative: no
    // limit). Frames are at least frameInterval/60 s apart: the vsync swap paces them,
    // and where it does not (headless, no vsync) the loop waits for events
    // until the next frame is due; timers due meanwhile run with that frame.
    // While ticks are paused only events and timers run, each timer when due.
    int run(int maxFrames);
    void requestQuit() { m_quit = true; }
    void setTicksPaused(bool paused) { m_ticksPaused = paused; }
    // Display refreshes (of 60 Hz) per frame tick; values below 1 are ignored.
    void setFrameInterval(int interval)
    {
        if (interval >= 1) {
            m_frameInterval = interval;
        }
    }
    int frameInterval() const { return m_frameInterval; }
    // Display refreshes per frame tick while isIdle answers true (an unchanged
    // screen with nothing to follow): the loop sleeps between the slower ticks
    // and an event brings the next tick forward at once. 0 or 1: never slower.
    void setIdleFrameInterval(int interval) { m_idleFrameInterval = std::max(interval, 1); }
    int idleFrameInterval() const { return m_idleFrameInterval; }
    bool ticksPaused() const { return m_ticksPaused; }

    // Hooks of an application's loop: one frame (drawFrame here), an event
    // before the view sees it (true: consumed), and its timers (seconds
    // until the next one is due, negative for none).
    virtual void frameTick() { drawFrame(); }
    virtual bool handleApplicationEvent(const SDL_Event&) { return false; }
    virtual double secondsToNextTimer() { return -1.0; }
    virtual void runDueTimers() { }
    // Polled once per loop turn: true ends the loop (a signal, for instance).
    virtual bool shouldQuit() { return false; }
    // Asked before each wait: true while nothing needs the display rate.
    virtual bool isIdle() { return false; }

    GLView& view() { return m_view; }
    zo::vekit::UINavController& navController() { return *m_navController; }
    bool renderGL() const { return m_renderGL; }

private:
    GLView m_view;
    std::unique_ptr<zo::vekit::UINavController> m_ownNavController;
    zo::vekit::UINavController* m_navController = nullptr;
    bool m_renderGL = false;
    bool m_quit = false;
    bool m_ticksPaused = false;
    int m_frameInterval = 1;
    int m_idleFrameInterval = 1;
};

} // namespace zo::platform::ui
