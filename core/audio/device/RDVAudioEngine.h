#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zolibs/gp/AudioBlock.h"

namespace ZO::RDV {

class AudioDevice;
class BaseDriver;

// Base of an audio engine in the device layer. Initialising it creates the
// configured driver and starts it; the driver announces its devices through
// the device hooks, which run on the main thread during initialize and
// shutdown and on the platform's notification thread otherwise. Once per
// buffer the current device calls onProcessAudio on the audio thread.
class AudioEngine {
public:
    // Builds the driver an engine uses (none: null).
    using DriverFactory = std::function<std::unique_ptr<BaseDriver>(AudioEngine&)>;

    AudioEngine();
    virtual ~AudioEngine();

    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The driver every engine without a factory of its own creates (the
    // platform layer installs SDL by default; tests and tools choose).
    static void setDefaultDriverFactory(DriverFactory factory);
    void setDriverFactory(DriverFactory factory) { m_driverFactory = std::move(factory); }

    // False when already initialised or when no driver can be created; else
    // creates the driver, starts every driver and answers true.
    bool initialize();
    // Stops and deletes every driver (which removes their devices).
    void shutdown();
    bool isInitialised() const { return m_initialised; }
    // The drivers in creation order (for tools and tests that steer them).
    BaseDriver* driver(size_t index) const { return index < m_drivers.size() ? m_drivers[index].get() : nullptr; }

    // Audio thread: the buffer callback.
    virtual void onProcessAudio(AudioDevice& device, const ZO::AB::AudioBlock& input, uint64_t inputTime,
        ZO::AB::AudioBlock& output, uint64_t outputTime)
        = 0;
    virtual void onSampleRateChanged(AudioDevice& device, int rate) = 0;
    virtual void onDeviceAdded(AudioDevice& device) = 0;
    virtual void onDeviceRemoved(AudioDevice& device) = 0;
    virtual void onDeviceChanged(AudioDevice&) { }
    virtual void onInterruptionBegan() { }
    virtual void onInterruptionEnded() { }
    // Rendering offline, where no clock paces the buffers: called on the
    // rendering thread before each buffer of `frames`; waits until what the
    // buffer reads from the engine's other threads is there, as a device's
    // pace would give them time. False when it did not come in time (the
    // buffer is then not rendered).
    virtual bool waitForOfflineBuffer(int frames)
    {
        (void)frames;
        return true;
    }
    // Called on the rendering thread after each offline buffer: waits until
    // the other threads have done what the buffer asked of them, so that
    // what runs before the next buffer finds them idle. False when they did
    // not finish in time.
    virtual bool finishOfflineBuffer() { return true; }
    virtual bool getMaxOutputChannels(int& channels) const = 0;
    virtual bool getMaxInputChannels(int& channels) const = 0;
    // Any thread: the buffers are run by a device without a clock that waits
    // for the engine's other threads around each buffer
    // (waitForOfflineBuffer): nothing needs to wait for real time to pass.
    void setBuffersWaitForEngine(bool on) { m_buffersWaitForEngine.store(on, std::memory_order_release); }
    bool buffersWaitForEngine() const { return m_buffersWaitForEngine.load(std::memory_order_acquire); }

private:
    static DriverFactory& defaultFactory();

    std::atomic<bool> m_buffersWaitForEngine { false };

    bool m_initialised = false;
    DriverFactory m_driverFactory;
    std::vector<std::unique_ptr<BaseDriver>> m_drivers;
    // Started, stopped and deleted with the first list; nothing adds to it.
    std::vector<std::unique_ptr<BaseDriver>> m_secondDrivers;
};

} // namespace ZO::RDV
