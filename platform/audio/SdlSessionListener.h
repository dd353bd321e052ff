#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zo::platform::audio {

// Turns SDL's audio hot-plug events into the driver's route-change and
// media-services-reset handlers. The events arrive on whatever thread SDL
// pushes them from; the listener only notes them there and runs the handlers
// on its own thread, a burst of events giving one call. Interruptions do not
// exist on Linux; the hook is kept and never fires.
class SdlSessionListener {
public:
    SdlSessionListener() = default;
    ~SdlSessionListener();

    SdlSessionListener(const SdlSessionListener&) = delete;
    SdlSessionListener& operator=(const SdlSessionListener&) = delete;

    void setRouteChangeHandler(std::function<void()> handler) { m_routeChange = std::move(handler); }
    void setMediaServicesResetHandler(std::function<void()> handler) { m_reset = std::move(handler); }
    void setSessionInterruptionHandler(std::function<void(int)> handler) { m_interruption = std::move(handler); }
    // Decides on the listener's thread what an output device's removal means
    // (true: the device played through vanished).
    void setCurrentDeviceTest(std::function<bool(uint32_t)> isCurrent) { m_isCurrent = std::move(isCurrent); }

    void start();
    void stop();
    bool isStarted() const { return m_started; }

    // Notes one event (also what the SDL event watch calls).
    void onDeviceAdded();
    void onDeviceRemoved(uint32_t sdlId, bool capture);

private:
    static int eventWatch(void* userdata, void* event);
    void run();

    std::function<void()> m_routeChange;
    std::function<void()> m_reset;
    std::function<void(int)> m_interruption;
    std::function<bool(uint32_t)> m_isCurrent;
    static constexpr int kMaxRemoved = 8;
    uint32_t m_removed[kMaxRemoved] = {};
    int m_removedCount = 0;
    bool m_started = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pendingRoute = false;
    bool m_pendingReset = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace zo::platform::audio
