#pragma once

#include "core/audio/device/AudioDevice.h"
#include "core/audio/device/DeviceListItem.h"

namespace ZO::RDV {

// A device that a driver keeps in its list by id.
template <typename Id> class AudioDeviceOS : public AudioDevice, public DeviceListItem<AudioDevice, Id> {
public:
    AudioDeviceOS(AudioEngine& engine, Id id)
        : AudioDevice(engine)
        , DeviceListItem<AudioDevice, Id>(static_cast<AudioDevice&>(*this), id)
    {
    }
};

} // namespace ZO::RDV
