#pragma once

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zo::platform::ui {

// The main loop's wait for its next SDL event, until a deadline. Under a
// window system SDL sleeps on the display connection until an event or the
// time-out. SDL's drivers without a display (offscreen, dummy) wait by
// polling every millisecond, about 800 wake-ups a second on an idle screen;
// there the wait sleeps on a condition that an event watch signals for each
// event pushed (a signal's quit, the heartbeat, SDL's own events).
// Main thread only; one at a time.
class SdlEventWait {
public:
    SdlEventWait();
    ~SdlEventWait();
    SdlEventWait(const SdlEventWait&) = delete;
    SdlEventWait& operator=(const SdlEventWait&) = delete;

    // Takes the next event into event (true), or false once deadline passed
    // without one.
    bool next(SDL_Event& event, std::chrono::steady_clock::time_point deadline);
    // Whether SDL's own wait is used (a window system's driver).
    bool driverWaits() const { return m_driverWaits; }
    // Whether the current video driver sleeps in SDL's wait.
    static bool driverCanWait();

private:
    static int onEventPushed(void* self, SDL_Event* event);
    bool waitOnPushes(SDL_Event& event, std::chrono::steady_clock::time_point deadline);

    const bool m_driverWaits;
    std::mutex m_mutex;
    std::condition_variable m_pushed;
    uint64_t m_pushes = 0;
};

} // namespace zo::platform::ui
