/*
 * Gathers SDL's device events and answers them from a thread of its own. eventWatch() sorts each
 * event into onDeviceAdded() or onDeviceRemoved(), which leave a flag or a device ID under m_mutex
 * and wake run(). That loop takes all that has gathered, decides between reset and route change,
 * and calls at most one handler per pass with the mutex released.
 */
#include "platform/audio/SdlSessionListener.h"

#include <SDL.h>

#include <algorithm>

namespace zo::platform::audio {

SdlSessionListener::~SdlSessionListener()
{
    stop();
}

void SdlSessionListener::start()
{
    if (m_started)
        return;
    m_started = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = false;
        m_pendingRoute = m_pendingReset = false;
    }
    m_thread = std::thread([this] {
        run();
        // SDL keeps per-thread state (its error text) for any thread that
        // calls it, as a reset's device open does; only SDL's own threads
        // free it by themselves.
        SDL_TLSCleanup();
    });
    SDL_AddEventWatch(reinterpret_cast<SDL_EventFilter>(&SdlSessionListener::eventWatch), this);
}

void SdlSessionListener::stop()
{
    if (!m_started)
        return;
    m_started = false;
    // The watch is taken off before the thread is told to quit, so that SDL no longer hands events
    // to a listener that is shutting down.
    SDL_DelEventWatch(reinterpret_cast<SDL_EventFilter>(&SdlSessionListener::eventWatch), this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // join() throws when a thread joins itself, so a stop() reached from a handler takes the
    // detach branch.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    else if (m_thread.joinable())
        m_thread.detach();
}

int SdlSessionListener::eventWatch(void* userdata, void* event)
{
    auto* self = static_cast<SdlSessionListener*>(userdata);
    const auto* e = static_cast<const SDL_Event*>(event);
    // adevice.which is a list index in an added event but a device ID in a removed one, so only
    // the removal passes it on.
    if (e->type == SDL_AUDIODEVICEADDED)
        self->onDeviceAdded();
    else if (e->type == SDL_AUDIODEVICEREMOVED)
        self->onDeviceRemoved(e->adevice.which, e->adevice.iscapture != 0);
    return 1;
}

void SdlSessionListener::onDeviceAdded()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingRoute = true;
    }
    m_wake.notify_all();
}

void SdlSessionListener::onDeviceRemoved(uint32_t sdlId, bool capture)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An ID is kept only for an output device with a nonzero ID while there is room; with
        // eight waiting, a ninth removal just asks for a route change.
        if (!capture && sdlId != 0 && m_removedCount < kMaxRemoved)
            m_removed[m_removedCount++] = sdlId;
        else
            m_pendingRoute = true;
    }
    m_wake.notify_all();
}

void SdlSessionListener::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The condition also sees notes left while a handler was running, when nobody was waiting
        // for the wake.
        m_wake.wait(lock, [this] { return m_quit || m_pendingRoute || m_pendingReset || m_removedCount > 0; });
        if (m_quit)
            return;
        // The IDs are copied so that the test can run unlocked: it takes the driver's mutex, and
        // SDL's event threads should not have to wait for that.
        uint32_t removed[kMaxRemoved];
        const int removedCount = m_removedCount;
        std::copy(m_removed, m_removed + removedCount, removed);
        m_removedCount = 0;
        lock.unlock();
        bool currentVanished = false;
        for (int i = 0; i < removedCount; ++i)
            currentVanished = currentVanished || (m_isCurrent && m_isCurrent(removed[i]));
        lock.lock();
        m_pendingReset = m_pendingReset || currentVanished;
        // With device 3 current, removing 5 gives a route change, while removing 3 and 5 together
        // gives one reset and nothing more.
        m_pendingRoute = m_pendingRoute || (removedCount > 0 && !currentVanished);
        const bool reset = m_pendingReset;
        const bool route = m_pendingRoute && !reset; // a reset rebuilds the route anyway
        m_pendingReset = m_pendingRoute = false;
        lock.unlock();
        if (reset && m_reset)
            m_reset();
        else if (route && m_routeChange)
            m_routeChange();
        lock.lock();
    }
}

} // namespace zo::platform::audio
