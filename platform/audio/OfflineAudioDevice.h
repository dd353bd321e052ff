#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/audio/device/AudioDeviceOS.h"

namespace zo::platform::audio {

// What an offline device reports about itself.
struct OfflineDeviceConfig {
    std::string name = "Offline";
    int inputChannels = 0;
    int outputChannels = 2;
    int bufferFrames = 256; // frames per rendered buffer, 1..4096
    std::optional<int32_t> portType = 1;
    bool multiPort = false;
};

// A device without hardware: `render` runs the engine's buffer callback on
// the calling thread as fast as it can, for tests, benchmarks and tools.
// Before each buffer the engine waits until what the buffer reads from its
// other threads is there (AudioEngine::waitForOfflineBuffer), and after it
// until they have done what it asked (finishOfflineBuffer), so a render's
// output does not depend on the machine's speed or load.
class OfflineAudioDevice : public ZO::RDV::AudioDeviceOS<int> {
public:
    OfflineAudioDevice(ZO::RDV::AudioEngine& engine, int id, OfflineDeviceConfig config);
    ~OfflineAudioDevice() override;

    std::string getName() const override { return m_config.name; }
    bool open() override;
    bool close() override;
    bool start() override;
    bool stop() override;
    bool isOpen() const override { return m_open; }
    bool isRunning() const override { return m_running.load(std::memory_order_acquire); }
    bool getNumOutputChannels(int& channels) const override;
    bool getNumInputChannels(int& channels) const override;
    bool getSampleRate(int& rate) const override;
    bool setSampleRate(unsigned rate) override;
    bool getBufferSize(int& frames) const override;
    bool setBufferSize(unsigned& frames) override;
    bool isMultiPortRoute() const override { return m_open && m_config.multiPort; }
    std::optional<int32_t> getOutputPortType() const override { return m_config.portType; }

    // Runs `buffers` buffer callbacks of the configured size; false unless
    // running or when the engine's wait around a buffer failed (`stalled`;
    // the buffers from there on are not rendered).
    bool render(int buffers);
    // One callback of an arbitrary frame count (beyond the buffers' capacity
    // only the capacity is written).
    bool renderFrames(int frames);
    // The engine's wait around the last buffer asked for failed: what that
    // buffer reads, or what it asked for, never came.
    bool stalled() const { return m_stalled; }
    // Off: the buffers run as a sound card runs them, without waiting for
    // the engine's other threads (a streamer running late is heard as it
    // would be live). On by default. The engine hears of it while the device
    // runs (AudioEngine::buffersWaitForEngine), and of false once it stops.
    void setWaitsForEngine(bool waits);
    // A route change: new channel counts; restarts a running device when they
    // differ and tells the engine.
    void changeRoute(int inputChannels, int outputChannels);
    const OfflineDeviceConfig& config() const { return m_config; }

private:
    OfflineDeviceConfig m_config;
    bool m_open = false;
    // Read by the rendering thread, set by the engine's device calls.
    std::atomic<bool> m_running { false };
    unsigned m_sampleRate = 0;
    unsigned m_requestedBufferFrames = 0;
    uint64_t m_time = 0; // microseconds of audio rendered
    bool m_stalled = false;
    bool m_waitsForEngine = true;
};

} // namespace zo::platform::audio
