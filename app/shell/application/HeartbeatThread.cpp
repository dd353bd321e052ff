/*
 * Calls a callback at a fixed interval on its own thread until told to stop; one mutex guards the
 * stop flag that ends the timed wait.
 */
#include "app/shell/application/HeartbeatThread.h"

namespace zo::kesk {

HeartbeatThread::HeartbeatThread(std::function<void()> post, std::chrono::milliseconds interval)
    : m_post(std::move(post))
    , m_interval(interval)
    , m_thread([this] { run(); })
{
}

HeartbeatThread::~HeartbeatThread()
{
    stop();
}

void HeartbeatThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void HeartbeatThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        // The sleep comes first.
        if (m_wake.wait_for(lock, m_interval, [this] { return m_stopping; })) {
            return;
        }
        // Released during the callback, so stop() can set the flag without waiting for it.
        lock.unlock();
        m_post();
        lock.lock();
    }
}

} // namespace zo::kesk
