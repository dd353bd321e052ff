#pragma once

#include <vector>

#include "core/audio/device/AudioDriver.h"
#include "platform/audio/OfflineAudioDevice.h"

namespace zo::platform::audio {

// A driver whose devices render on the caller's thread (see
// OfflineAudioDevice). It announces one device when started; tests can
// announce and remove more to play hot-plug sequences.
class OfflineAudioDriver : public ZO::RDV::AudioDriver<int> {
public:
    OfflineAudioDriver(ZO::RDV::AudioEngine& engine, OfflineDeviceConfig config);
    ~OfflineAudioDriver() override;

    // A factory for AudioEngine::setDriverFactory.
    static ZO::RDV::AudioEngine::DriverFactory factory(OfflineDeviceConfig config = {});

    std::string getName() const override { return "OfflineDriver"; }
    bool start() override;
    void stop() override;

    // The first device announced (owned by the driver list), or null.
    OfflineAudioDevice* device();
    OfflineAudioDevice* announceDevice(OfflineDeviceConfig config);
    void removeDevice(OfflineAudioDevice* device);
    // Renders buffers on the first device on the calling thread; the device
    // is not removed (by another thread) before this returns.
    bool render(int buffers);

private:
    OfflineDeviceConfig m_config;
    int m_nextId = 0;
};

} // namespace zo::platform::audio
