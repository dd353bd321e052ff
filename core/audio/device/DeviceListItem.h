#pragma once

namespace ZO::RDV {

// The secondary base by which a driver keeps a device in its list.
template <typename Device, typename Id> class DeviceListItem {
public:
    DeviceListItem(Device& device, Id id)
        : m_device(device)
        , m_id(id)
    {
    }
    virtual ~DeviceListItem() = default;

    bool hasId(const Id& id) const { return m_id == id; }
    Device& device() const { return m_device; }

private:
    Device& m_device;
    Id m_id;
};

} // namespace ZO::RDV
