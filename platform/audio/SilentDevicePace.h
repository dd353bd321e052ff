#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>

namespace zo::platform::audio {

// When the output is the silent stand-in device (no sound card) and the
// application is idle (nothing loaded, nothing drawn, nothing recorded), the
// device need not mix silence in real time: between its buffers it rests
// until the application wakes it or the rest's bound passes, so an idle
// process wakes a few times a second instead of forty. Leaving the quiet
// state wakes a resting device at once, so a command that follows is mixed
// within a buffer, as it would be on a running device.
class SilentDevicePace {
public:
    // The one the application's devices and frame loop share.
    static SilentDevicePace& instance();

    SilentDevicePace();
    ~SilentDevicePace();
    SilentDevicePace(const SilentDevicePace&) = delete;
    SilentDevicePace& operator=(const SilentDevicePace&) = delete;

    // Main thread. Leaving the quiet state wakes a resting device.
    void setQuiet(bool quiet);
    bool isQuiet() const { return m_quiet.load(std::memory_order_acquire); }
    // Ends a rest in progress (a device that stops does not wait for it).
    void wake();

    // Audio thread: no allocation, lock or logging. While quiet, waits until
    // woken or until the bound passes; answers whether it waited.
    bool rest(std::chrono::microseconds bound);

private:
    std::atomic<bool> m_quiet { false };
    sem_t m_wake {};
};

} // namespace zo::platform::audio
