#include "platform/ui/SdlEventWait.h"

#include <cstring>

namespace zo::platform::ui {

namespace {

// SDL calls the watches of a pushed event just before it queues it: a wait
// woken by a push looks this many times, a millisecond apart, for the event.
constexpr int kQueueLooks = 20;

} // namespace

SdlEventWait::SdlEventWait()
    : m_driverWaits(driverCanWait())
{
    if (!m_driverWaits)
        SDL_AddEventWatch(&SdlEventWait::onEventPushed, this);
}

SdlEventWait::~SdlEventWait()
{
    if (!m_driverWaits)
        SDL_DelEventWatch(&SdlEventWait::onEventPushed, this);
}

bool SdlEventWait::driverCanWait()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

int SdlEventWait::onEventPushed(void* self, SDL_Event* event)
{
    // Each poll pushes and takes back its own marker.
    if (event->type == SDL_POLLSENTINEL)
        return 1;
    auto* wait = static_cast<SdlEventWait*>(self);
    {
        std::lock_guard<std::mutex> lock(wait->m_mutex);
        ++wait->m_pushes;
    }
    wait->m_pushed.notify_one();
    return 1;
}

bool SdlEventWait::next(SDL_Event& event, std::chrono::steady_clock::time_point deadline)
{
    if (!m_driverWaits)
        return waitOnPushes(event, deadline);
    // Rounded up: a wait cut short to the millisecond would leave the last
    // fraction of it to turns of the loop that poll until it ends.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (wait.count() <= 0)
        return SDL_PollEvent(&event) != 0;
    return SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0;
}

bool SdlEventWait::waitOnPushes(SDL_Event& event, std::chrono::steady_clock::time_point deadline)
{
    uint64_t seen = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        seen = m_pushes;
    }
    if (SDL_PollEvent(&event) != 0)
        return true;
    bool pushed = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        pushed = m_pushed.wait_until(lock, deadline, [this, seen] { return m_pushes != seen; });
    }
    for (int look = 0; look < kQueueLooks; ++look) {
        if (SDL_PollEvent(&event) != 0)
            return true;
        if (!pushed)
            return false;
        SDL_Delay(1);
    }
    return false;
}

} // namespace zo::platform::ui
