/*
 * Manages the lifetime of an engine's drivers: initialize builds one through the engine's own
 * factory, or else the shared default, and starts it; shutdown stops and destroys them, after
 * which initialize may run again.
 */
#include "core/audio/device/RDVAudioEngine.h"

#include <memory>

#include "core/audio/device/BaseDriver.h"
#include "vekit/base/Logger.h"

namespace ZO::RDV {

AudioEngine::AudioEngine() = default;

AudioEngine::~AudioEngine() = default;

AudioEngine::DriverFactory& AudioEngine::defaultFactory()
{
    static DriverFactory factory;
    return factory;
}

void AudioEngine::setDefaultDriverFactory(DriverFactory factory)
{
    defaultFactory() = std::move(factory);
}

bool AudioEngine::initialize()
{
    if (m_initialised)
        return false;
    const DriverFactory& factory = m_driverFactory ? m_driverFactory : defaultFactory();
    std::unique_ptr<BaseDriver> driver = factory ? factory(*this) : nullptr;
    if (!driver) {
        zo::logger::Logger::instance().logf("AudioEngine: no audio driver available\n");
        return false;
    }
    m_drivers.push_back(std::move(driver));
    // Set before the drivers start, so device hooks called from start already find isInitialised
    // true.
    m_initialised = true;
    for (auto& d : m_drivers)
        d->start();
    for (auto& d : m_secondDrivers)
        d->start();
    return true;
}

void AudioEngine::shutdown()
{
    if (!m_initialised)
        return;
    for (auto* list : { &m_secondDrivers, &m_drivers }) {
        for (auto& d : *list) {
            d->stop();
            d.reset();
        }
        list->clear();
    }
    // Cleared last, so hooks run by a stopping driver still see true.
    m_initialised = false;
}

} // namespace ZO::RDV
