/*
 * Keeps one SDL output device registered with an audio engine and swaps it when the sound hardware
 * changes. start() brings up SDL audio, adds a device to the base driver's list and then starts
 * the listener, whose thread calls the two handlers at the end; stop() undoes these steps. The
 * handlers touch m_device under m_mutex, since they run beside the thread that owns the driver.
 */
#include "platform/audio/SdlAudioDriver.h"

#include <SDL.h>
#include <memory>

#include "vekit/base/Logger.h"

namespace zo::platform::audio {

SdlAudioDriver::SdlAudioDriver(ZO::RDV::AudioEngine& engine)
    : AudioDriver<int>(engine)
{
    // The listener's thread reads these handlers without a lock, so they are set here, before
    // start() creates that thread.
    m_listener.setMediaServicesResetHandler([this] { onMediaServicesReset(); });
    m_listener.setRouteChangeHandler([this] { onRouteChange(); });
    m_listener.setSessionInterruptionHandler([](int) {});
    m_listener.setCurrentDeviceTest([this](uint32_t sdlId) {
        std::lock_guard<ZO::RDV::DriverMutex> lock(m_mutex);
        return m_device && m_device->sdlDeviceId() == sdlId;
    });
}

SdlAudioDriver::~SdlAudioDriver()
{
    stop();
}

ZO::RDV::AudioEngine::DriverFactory SdlAudioDriver::factory()
{
    return [](ZO::RDV::AudioEngine& engine) { return std::make_unique<SdlAudioDriver>(engine); };
}

void SdlAudioDriver::installAsDefault()
{
    ZO::RDV::AudioEngine::setDefaultDriverFactory(factory());
}

bool SdlAudioDriver::start()
{
    // SDL counts the initialisations of a subsystem; the flag pairs one init with one quit, and
    // stays set when stop() skips the quit.
    if (!m_sdlStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            zo::logger::Logger::instance().logf("SdlAudioDriver: %s\n", SDL_GetError());
            return false;
        }
        m_sdlStarted = true;
    }
    m_device = new SdlAudioDevice(m_engine, 0);
    addDevice(*m_device);
    m_listener.start();
    return true;
}

void SdlAudioDriver::stop()
{
    // The listener goes first: once its thread is joined, no handler can add a new device while
    // the list is being emptied.
    m_listener.stop();
    if (m_device) {
        removeDevice(*m_device);
        m_device = nullptr;
    }
    removeAllDevices();
    // Quitting SDL's audio would close the devices left open for the
    // process's end (SdlAudioDevice::setProcessEnding).
    if (m_sdlStarted && !SdlAudioDevice::processEnding()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_sdlStarted = false;
    }
}

void SdlAudioDriver::onRouteChange()
{
    std::lock_guard<ZO::RDV::DriverMutex> lock(m_mutex);
    if (m_device && m_device->isOpen()) {
        m_device->routeChange();
    }
}

void SdlAudioDriver::onMediaServicesReset()
{
    std::lock_guard<ZO::RDV::DriverMutex> lock(m_mutex);
    // Runs on the listener's thread: the listener keeps running, only the
    // device is replaced.
    if (m_device) {
        removeDevice(*m_device);
        m_device = nullptr;
    }
    m_device = new SdlAudioDevice(m_engine, 0);
    addDevice(*m_device);
}

} // namespace zo::platform::audio
