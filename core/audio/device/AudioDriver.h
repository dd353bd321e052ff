/*
 * Defines the list changes apart from their class because they call into the engine, which
 * BaseDriverList.h only forward-declares. Include this header where a driver adds or removes
 * devices.
 */
#pragma once

#include "core/audio/device/AudioDevice.h"
#include "core/audio/device/BaseDriverList.h"
#include "core/audio/device/RDVAudioEngine.h"

namespace ZO::RDV {

template <typename Device, typename Id> void BaseDriverList<Device, Id>::addDevice(Item& item)
{
    std::lock_guard<DriverMutex> lock(m_mutex);
    m_items.push_back(&item);
    m_engine.onDeviceAdded(item.device());
}

template <typename Device, typename Id> void BaseDriverList<Device, Id>::removeDevice(Item& item)
{
    std::lock_guard<DriverMutex> lock(m_mutex);
    auto found = std::find(m_items.begin(), m_items.end(), &item);
    if (found == m_items.end())
        return;
    // Locking again on the same thread works only because the mutex is recursive.
    std::lock_guard<DriverMutex> again(m_mutex);
    // The engine is told while the device still exists; deletion comes last.
    m_engine.onDeviceRemoved(item.device());
    m_items.erase(found);
    delete &item.device();
}

// An audio driver: a driver list of audio devices.
template <typename Id> class AudioDriver : public BaseDriverList<AudioDevice, Id> {
public:
    explicit AudioDriver(AudioEngine& engine)
        : BaseDriverList<AudioDevice, Id>(engine)
    {
    }
};

} // namespace ZO::RDV
