#include "platform/ui/GLViewController.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "platform/ui/MainLoopTurnTimer.h"
#include "platform/ui/SdlEventWait.h"
#include "platform/ui/SdlMainLoopWaker.h"
#include "platform/ui/TestFrameHold.h"
#include "vekit/base/ProgressBeat.h"
#include "vekit/ui/FrameSchedule.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UINavController.h"

namespace zo::platform::ui {

GLViewController::GLViewController(std::unique_ptr<GLSurface> surface, zo::vekit::UINavController* navController)
    : m_view(std::move(surface))
    , m_navController(navController)
{
}

GLViewController::~GLViewController()
{
    m_view.setNavController(nullptr);
}

bool GLViewController::viewDidLoad()
{
    if (!m_view.setup()) {
        return false;
    }
    m_renderGL = false;
    if (m_navController == nullptr) {
        m_ownNavController = std::make_unique<zo::vekit::UINavController>();
        m_navController = m_ownNavController.get();
    }
    m_view.setNavController(m_navController);
    m_navController->setViewRect(m_view.screenMapper()->getBoundsInPoints());
    setupView();
    return true;
}

void GLViewController::drawFrame()
{
    updateTick();
    if (m_renderGL) {
        m_view.drawFrame();
    }
}

void GLViewController::updateTick()
{
    if (m_navController) {
        m_navController->tick(1);
    }
}

void GLViewController::activateGlRendering()
{
    m_renderGL = true;
}

void GLViewController::deactivateGlRendering()
{
    if (!m_renderGL) {
        return;
    }
    m_renderGL = false;
    if (m_navController) {
        m_navController->deactivate();
    }
    zo::vekit::g_glRenderer.flush();
}

int GLViewController::run(int maxFrames)
{
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    SdlEventWait eventWait;
    // Other threads' work for the main thread (controllers, posted commands)
    // ends the wait at once.
    SdlMainLoopWaker waker;
    int frames = 0;
    m_quit = false;
    // Without a vsync swap (headless, or a display that does not pace) the
    // loop would spin a core: each frame is paced to 60 Hz here, which costs
    // nothing when the swap already waited.
    zo::vekit::FrameSchedule schedule(std::chrono::steady_clock::now());
    // A turn over a tenth of a second of the thread's own CPU is told, with
    // the part that took it.
    MainLoopTurnTimer turnTimer;
    while (!m_quit && (maxFrames < 0 || frames < maxFrames)) {
        // Wait for an event until the next frame (unless paused) or timer.
        auto wakeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        if (!m_ticksPaused) {
            wakeAt = std::min(wakeAt, schedule.nextTick());
        }
        // While ticks run, timers wait for the next tick: one wake-up per
        // frame instead of one per timer (a 20 ms timer runs at most a frame
        // late). Each wake-up costs the window system's event round trip.
        const double timer = m_ticksPaused ? secondsToNextTimer() : -1.0;
        if (timer >= 0) {
            wakeAt = std::min(wakeAt,
                std::chrono::steady_clock::now()
                    + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(timer)));
        }
        SDL_Event event;
        turnTimer.end();
        // A turn ended: the end watchdog tells a slow loop from a stuck one by these.
        zo::vekit::ProgressBeat::beat();
        bool waited = eventWait.next(event, wakeAt);
        turnTimer.begin();
        bool eventsArrived = false;
        while (waited || SDL_PollEvent(&event) != 0) {
            waited = false;
            eventsArrived = true;
            if (waker.takeWakeEvent(event)) {
                continue;
            }
            if (event.type == SDL_QUIT) {
                m_quit = true;
            }
            if (!handleApplicationEvent(event)) {
                m_view.handleEvent(event);
            }
        }
        if (shouldQuit()) {
            m_quit = true;
        }
        // An idling loop answers a touch, a key or another thread's work at
        // the regular interval.
        if (eventsArrived) {
            schedule.eventArrived();
        }
        turnTimer.mark(MainLoopTurnTimer::Part::kEvents);
        runDueTimers();
        turnTimer.mark(MainLoopTurnTimer::Part::kTimers);
        const auto tickStart = std::chrono::steady_clock::now();
        if (m_quit || m_ticksPaused || !schedule.isDue(tickStart)) {
            continue;
        }
        // A check's frame hold needs a frame to hold, also on a still screen.
        if (TestFrameHold::armed()) {
            zo::vekit::UIDisplayDemand::requestFrameOnly();
        }
        frameTick();
        turnTimer.mark(MainLoopTurnTimer::Part::kFrame);
        ++frames;
        // Read each turn, after the tick (which may have ended or begun the
        // idling): a new interval takes effect at the next frame.
        const bool idle = m_idleFrameInterval > m_frameInterval && isIdle();
        schedule.ticked(tickStart, m_frameInterval, m_idleFrameInterval, idle);
    }
    return frames;
}

} // namespace zo::platform::ui
