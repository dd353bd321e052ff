#include "platform/ui/SdlMainLoopWaker.h"

#include <pthread.h>

#include "vekit/base/MainLoopWake.h"

namespace zo::platform::ui {

namespace {

// One event type for the process: SDL has only a few thousand to give.
uint32_t wakeEventType()
{
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

} // namespace

SdlMainLoopWaker::SdlMainLoopWaker()
    : m_eventType(wakeEventType())
{
    if (m_eventType == static_cast<uint32_t>(-1))
        return;
    // A request left by an earlier loop has its event in SDL's queue or its
    // post in the semaphore, unless SDL was shut down meanwhile: the work it
    // announced runs with this loop's first tick, and the next request must
    // wake it again.
    zo::vekit::MainLoopWake::taken();
    m_thread = std::thread([this] { run(); });
}

SdlMainLoopWaker::~SdlMainLoopWaker()
{
    if (!m_thread.joinable())
        return;
    zo::vekit::MainLoopWake::interrupt();
    m_thread.join();
}

void SdlMainLoopWaker::run()
{
    pthread_setname_np(pthread_self(), "Main Loop Wake");
    while (zo::vekit::MainLoopWake::waitForRequest()) {
        SDL_Event event {};
        event.type = m_eventType;
        SDL_PushEvent(&event);
    }
}

bool SdlMainLoopWaker::takeWakeEvent(const SDL_Event& event) const
{
    if (m_eventType == static_cast<uint32_t>(-1) || event.type != m_eventType)
        return false;
    zo::vekit::MainLoopWake::taken();
    return true;
}

} // namespace zo::platform::ui
