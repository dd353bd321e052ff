#include "platform/ui/GLViewController.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/ui/SdlEventWait.h"
#include "vekit/ui/GLRenderer.h"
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
    int frames = 0;
    m_quit = false;
    // Without a vsync swap (headless, or a display that does not pace) the
    // loop would spin a core: each frame is paced to 60 Hz here, which costs
    // nothing when the swap already waited.
    auto nextFrame = std::chrono::steady_clock::now();
    // When the next tick would come at the regular interval; later than
    // nextFrame only while the loop idles.
    auto regularNextFrame = nextFrame;
    while (!m_quit && (maxFrames < 0 || frames < maxFrames)) {
        // Wait for an event until the next frame (unless paused) or timer.
        auto wakeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        if (!m_ticksPaused && frames > 0) {
            wakeAt = std::min(wakeAt, nextFrame);
        } else if (!m_ticksPaused) {
            wakeAt = std::chrono::steady_clock::now();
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
        bool waited = eventWait.next(event, wakeAt);
        bool eventsArrived = false;
        while (waited || SDL_PollEvent(&event) != 0) {
            waited = false;
            eventsArrived = true;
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
        // An idling loop answers a touch or key at the regular interval.
        if (eventsArrived) {
            nextFrame = std::min(nextFrame, regularNextFrame);
        }
        runDueTimers();
        if (m_quit || m_ticksPaused || std::chrono::steady_clock::now() < nextFrame) {
            continue;
        }
        const auto tickStart = std::chrono::steady_clock::now();
        const auto scheduled = nextFrame;
        frameTick();
        ++frames;
        // Read each turn, after the tick (which may have ended or begun the
        // idling): a new interval takes effect at the next frame.
        const auto refresh = std::chrono::microseconds(16667);
        regularNextFrame = std::max(scheduled + refresh * m_frameInterval, tickStart);
        nextFrame = regularNextFrame;
        if (m_idleFrameInterval > m_frameInterval && isIdle()) {
            nextFrame = std::max(scheduled + refresh * m_idleFrameInterval, tickStart);
        }
    }
    return frames;
}

} // namespace zo::platform::ui
