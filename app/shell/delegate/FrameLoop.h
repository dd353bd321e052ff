#pragma once

#include <cstdint>

#include "app/shell/delegate/UIStallReport.h"

namespace zo::vekit {
class UINavController;
}

namespace zo::kesk {

class IShellSession;

// What a frame tick does on the view's side: drawing, the one-time device
// reports of the first update, the native message pump and the text
// field's live polling.
class IFrameLoopView {
public:
    virtual ~IFrameLoopView() = default;
    // One frame of the top frame into the window.
    virtual void drawFrame() = 0;
    virtual void flushGl() = 0;
    // Battery, clock and free disk space, once.
    virtual void firstUpdateChecks() = 0;
    virtual void pumpNativeMessages() = 0;
    virtual void pollTextEntry() = 0;
};

// The frame loop of the main view controller: one tick per display frame
// (a draw while rendering is on and the screen may have changed, the UI
// stall check, then the core update and the native pump), the heartbeat's
// update while ticks stall, and the control timer's command drain while
// nothing is drawn. An unchanged screen is not drawn again: a frame is drawn
// when the toolkit was asked for one (a touch, a message, an animation, an
// item that changed, a deck that moved, waveform data that arrived) and on
// every tick while a deck plays. Once nothing was drawn for half a second,
// no deck plays and the session has no work paced by its updates, the loop
// may tick at a twelfth of the rate (isIdle), loaded decks or not: what
// would need a tick sooner (input, a controller's command, a command posted
// to the main thread, an inter-app trigger) wakes the loop, which then
// ticks at once. The stall check allows a tick after an idle one that much
// longer. Main thread only; the engine position is read from the audio
// thread's counter.
class FrameLoop {
public:
    // Engine samples; a quarter and a half second at 44100 Hz.
    static constexpr int64_t kUIStallSamples = 11025;
    static constexpr int64_t kHeartbeatUpdateSamples = 22050;
    static constexpr float kSampleRate = 44100.0f;
    // Seconds between the timers' calls.
    static constexpr double kBatteryCheckInterval = 300.0;
    static constexpr double kTimeCheckInterval = 1.0;
    static constexpr double kDiskSpaceCheckInterval = 6.0;
    static constexpr double kControlInterval = 0.02;
    // Undrawn ticks after which an unchanged screen idles, and
    // the display refreshes per tick while it does.
    static constexpr int kTicksBeforeIdle = 30;
    static constexpr int kIdleFrameInterval = 12;
    // Engine samples between two idle ticks at 60 Hz, which the stall check
    // does not count against the tick after an idle one.
    static constexpr int64_t kIdleTickSamples = static_cast<int64_t>(kSampleRate) * kIdleFrameInterval / 60;

    FrameLoop(IShellSession& session, zo::vekit::UINavController& navController, IFrameLoopView& view);

    // The display tick: draw, stall check, updateEngine.
    void update();
    void updateEngine();
    // Counts a "UI Stall" when the engine ran more than a quarter second past
    // the tick's due time since the last check, with the main thread's own
    // CPU time over that span; the log gets one line per burst
    // (UIStallReport), the open one when rendering stops.
    void checkForUIStall();
    // Once a second: updateEngine when the frame ticks let more than half a
    // second of audio pass without an update.
    void heartbeat();
    // The 0.02-s control timer: drains the controllers' commands while no
    // frame is drawn (a drawn tick drains them in the session update).
    void updateHWInputs();

    void activateGlRendering();
    // Once: the top frame lets go of its touch state and GL is flushed.
    void deactivateGlRendering();
    bool isGlRendering() const { return m_renderGl; }
    // Whether the ticks may slow down: rendering is on, no deck plays,
    // nothing is recorded, the session needs no regular updates, no frame
    // was asked for and none drawn for kTicksBeforeIdle ticks.
    bool isIdle() const;
    // Frames drawn since the loop was made.
    int64_t framesDrawn() const { return m_framesDrawn; }

    // The stall check's reference, shared by every loop of the process.
    static void resetUIStallReference(int64_t position) { s_uiStallReference = position; }

private:
    // Whether this tick draws; takes the toolkit's demand.
    bool wantsFrame();

    IShellSession& m_session;
    zo::vekit::UINavController& m_navController;
    IFrameLoopView& m_view;
    bool m_renderGl = false;
    bool m_firstUpdate = true;
    int64_t m_prevUpdateSamplePosition = 0;
    int64_t m_framesDrawn = 0;
    int m_ticksSinceFrame = 0;
    // Whether the last tick let the loop idle until the next one.
    bool m_lastTickIdle = false;
    // The main thread's CPU clock at the last stall check.
    double m_cpuReference = 0.0;
    UIStallReport m_stallReport;
    static int64_t s_uiStallReference;
};

} // namespace zo::kesk
