/*
 * Runs a close function on its own thread while the owner polls, waits a bounded time or lets go.
 * Both sides share one State: the thread sets its flag under the mutex and signals, and the owner
 * reads it under the same mutex. Destruction ends in a join or a detach.
 */
#include "platform/interapp/JackClientCloser.h"

#include "platform/interapp/JackFailedActivation.h"

#include <jack/jack.h>

#include <atomic>

namespace zo::platform::interapp {

namespace {

std::atomic<int> g_abandoned { 0 };

} // namespace

JackClientCloser::JackClientCloser(std::function<void()> close, std::shared_ptr<const void> keepAlive)
    : m_state(std::make_shared<State>())
{
    // Captures the shared state and not this, so a detached thread can outlive the object.
    m_thread = std::thread([state = m_state, close = std::move(close), keepAlive = std::move(keepAlive)] {
        close();
        // Locked only after close returns, so a hanging close never blocks ended().
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ended = true;
        state->done.notify_all();
    });
}

std::function<void()> JackClientCloser::closing(jack_client_t* client)
{
    return [client] { jack_client_close(client); };
}

std::function<void()> JackClientCloser::closingAfterFailedActivation(jack_client_t* client)
{
    return [client] { closeAfterFailedActivation(client); };
}

JackClientCloser::~JackClientCloser()
{
    // An earlier abandon() has already joined or detached the thread.
    if (!m_thread.joinable())
        return;
    if (waitFor(kQuitWait))
        m_thread.join();
    else
        abandon();
}

bool JackClientCloser::ended() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->ended;
}

bool JackClientCloser::waitFor(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // The predicate covers a close that ended before the wait and spurious wake-ups.
    return m_state->done.wait_for(lock, bound, [this] { return m_state->ended; });
}

bool JackClientCloser::abandon()
{
    if (!m_thread.joinable())
        return true;
    // Asked again because the close may have ended just after a wait timed out; joining then is
    // brief.
    if (ended()) {
        m_thread.join();
        return true;
    }
    // The thread keeps the state and what the callbacks reach; the client
    // stays with the library.
    m_thread.detach();
    g_abandoned.fetch_add(1, std::memory_order_relaxed);
    return false;
}

int JackClientCloser::abandonedCount()
{
    return g_abandoned.load(std::memory_order_relaxed);
}

} // namespace zo::platform::interapp
