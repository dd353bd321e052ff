#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zo::kesk {

// Once a second, posts a heartbeat to the main loop without waiting for it.
// Stoppable: stop (or the destructor) wakes the sleep and joins the thread,
// so nothing is posted into a shut-down event system.
class HeartbeatThread {
public:
    // post: called on the thread; it must only queue work for the main thread.
    HeartbeatThread(std::function<void()> post, std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~HeartbeatThread();
    HeartbeatThread(const HeartbeatThread&) = delete;
    HeartbeatThread& operator=(const HeartbeatThread&) = delete;

    void stop();

private:
    void run();

    std::function<void()> m_post;
    std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace zo::kesk
