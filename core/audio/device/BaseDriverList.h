#pragma once

#include <algorithm>
#include <list>
#include <mutex>

#include "core/audio/device/BaseDriver.h"
#include "core/audio/device/DeviceListItem.h"
#include "core/audio/device/DriverMutex.h"

namespace ZO::RDV {

class AudioEngine;

// A driver with its engine and the list of its devices. Device list changes
// hold the (recursive) list mutex while the engine's device hooks run.
template <typename Device, typename Id> class BaseDriverList : public BaseDriver {
public:
    using Item = DeviceListItem<Device, Id>;

    explicit BaseDriverList(AudioEngine& engine)
        : m_engine(engine)
    {
    }
    ~BaseDriverList() override = default;

    bool start() override { return true; }
    void stop() override { removeAllDevices(); }

    AudioEngine& engine() const { return m_engine; }

    // Appends the device (taking it over) and announces it to the engine.
    void addDevice(Item& item);
    // Tells the engine, deletes the device and unlinks it; an item not in the
    // list is ignored.
    void removeDevice(Item& item);
    void removeAllDevices()
    {
        std::lock_guard<DriverMutex> lock(m_mutex);
        while (!m_items.empty())
            removeDevice(*m_items.front());
    }
    size_t deviceCount()
    {
        std::lock_guard<DriverMutex> lock(m_mutex);
        return m_items.size();
    }
    DriverMutex& mutex() { return m_mutex; }

protected:
    AudioEngine& m_engine;
    DriverMutex m_mutex;
    std::list<Item*> m_items;
};

} // namespace ZO::RDV
