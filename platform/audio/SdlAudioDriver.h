#pragma once

#include <mutex>

#include "core/audio/device/AudioDriver.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/SdlSessionListener.h"

namespace zo::platform::audio {

// The driver over SDL2 audio: one device for the system's default output,
// replaced when it vanishes and reconfigured when the route changes.
class SdlAudioDriver : public ZO::RDV::AudioDriver<int> {
public:
    explicit SdlAudioDriver(ZO::RDV::AudioEngine& engine);
    ~SdlAudioDriver() override;

    static ZO::RDV::AudioEngine::DriverFactory factory();
    // Makes SDL the driver of every engine without a factory of its own.
    static void installAsDefault();

    std::string getName() const override { return "SdlAudioDriver"; }
    bool start() override;
    void stop() override;

    // The current device; the listener's thread may replace it meanwhile.
    SdlAudioDevice* device()
    {
        std::lock_guard<ZO::RDV::DriverMutex> lock(m_mutex);
        return m_device;
    }
    SdlSessionListener& listener() { return m_listener; }
    // The driver's handlers (public so that tests can drive them).
    void onRouteChange();
    void onMediaServicesReset();

private:
    SdlSessionListener m_listener;
    SdlAudioDevice* m_device = nullptr; // owned through the driver list
    bool m_sdlStarted = false;
};

} // namespace zo::platform::audio
