#include "platform/audio/OfflineAudioDriver.h"

#include <memory>

namespace zo::platform::audio {

OfflineAudioDriver::OfflineAudioDriver(ZO::RDV::AudioEngine& engine, OfflineDeviceConfig config)
    : AudioDriver<int>(engine)
    , m_config(std::move(config))
{
}

OfflineAudioDriver::~OfflineAudioDriver()
{
    removeAllDevices();
}

ZO::RDV::AudioEngine::DriverFactory OfflineAudioDriver::factory(OfflineDeviceConfig config)
{
    return [config](ZO::RDV::AudioEngine& engine) { return std::make_unique<OfflineAudioDriver>(engine, config); };
}

bool OfflineAudioDriver::start()
{
    announceDevice(m_config);
    return true;
}

void OfflineAudioDriver::stop()
{
    removeAllDevices();
}

OfflineAudioDevice* OfflineAudioDriver::device()
{
    std::lock_guard<ZO::RDV::DriverMutex> lock(m_mutex);
    return m_items.empty() ? nullptr : static_cast<OfflineAudioDevice*>(&m_items.front()->device());
}

OfflineAudioDevice* OfflineAudioDriver::announceDevice(OfflineDeviceConfig config)
{
    auto* device = new OfflineAudioDevice(m_engine, m_nextId++, std::move(config));
    addDevice(*device);
    return device;
}

void OfflineAudioDriver::removeDevice(OfflineAudioDevice* device)
{
    if (device)
        AudioDriver<int>::removeDevice(*device);
}

bool OfflineAudioDriver::render(int buffers)
{
    // The list lock is held while rendering: a removal from another thread
    // waits until the device's render returns, so the device outlives it.
    // (The recursive lock is the driver's, not the engine's: the engine's
    // buffer callback itself still takes none.)
    std::lock_guard<ZO::RDV::DriverMutex> lock(m_mutex);
    OfflineAudioDevice* d = m_items.empty() ? nullptr : static_cast<OfflineAudioDevice*>(&m_items.front()->device());
    return d && d->render(buffers);
}

} // namespace zo::platform::audio
