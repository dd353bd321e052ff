#include "core/hardware/DeviceConnectionMgr.h"

#include "vekit/base/Logger.h"

DeviceConnectionMgr::DeviceConnectionMgr()
    : m_commandHook([](const Command&) {})
    , m_connectionHook([](bool, uint32_t) {})
{
}

DeviceConnectionMgr::~DeviceConnectionMgr() = default;

void DeviceConnectionMgr::checkConnectedDevices() { }

void DeviceConnectionMgr::shutdown()
{
    zo::logger::Logger::instance().logf("Device Connection mgr shutdown called");
}
