#pragma once

#include <SDL.h>

#include <cstdint>
#include <thread>

namespace zo::platform::ui {

// Turns the main loop's wake requests (zo::vekit::MainLoopWake, made by the
// controllers' input threads, the command queue's posters and the engine's
// threads) into one SDL event each, which ends the loop's wait for events at
// once, under a window system and headless alike. Lives while the loop runs;
// its thread only waits and pushes. One at a time.
class SdlMainLoopWaker {
public:
    SdlMainLoopWaker();
    ~SdlMainLoopWaker();
    SdlMainLoopWaker(const SdlMainLoopWaker&) = delete;
    SdlMainLoopWaker& operator=(const SdlMainLoopWaker&) = delete;

    // Main thread: true (and the request taken) for the waker's event.
    bool takeWakeEvent(const SDL_Event& event) const;

private:
    void run();

    uint32_t m_eventType = 0;
    std::thread m_thread;
};

} // namespace zo::platform::ui
