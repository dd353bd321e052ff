#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace testing_support {

// A fixed clock that a test can hold: while held, whoever asks it for the
// time waits until it is let go, as work behind a slow disk would. Any
// thread may ask; the test holds and lets go.
class HeldClock {
public:
    explicit HeldClock(std::time_t now)
        : m_now(now)
    {
    }

    std::time_t now()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_asked;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        return m_now;
    }
    void hold()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = true;
        m_asked = 0;
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = false;
        m_changed.notify_all();
    }
    bool isHeld()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_held;
    }
    // Whether someone asked since the hold, waiting for it up to bound.
    bool waitUntilAsked(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, bound, [this] { return m_asked > 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    const std::time_t m_now;
    bool m_held = false;
    int m_asked = 0;
};

} // namespace testing_support
