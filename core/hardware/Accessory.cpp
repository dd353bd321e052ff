#include "core/hardware/Accessory.h"

#include <cstdio>

#include "core/hardware/AccessorySession.h"
#include "core/hardware/ControllerCallback.h"

namespace ZO::PADO2 {

void Accessory::start()
{
    resetState();
    onStart();
    if (m_listener != nullptr) {
        m_listener->onDeviceEvent(true);
        m_listener->onFocusEvent(true);
    }
}

void Accessory::stop()
{
    if (m_listener != nullptr) {
        m_listener->onFocusEvent(false);
        m_listener->onDeviceEvent(false);
    }
    resetState();
}

void Accessory::resetState()
{
    m_decoder.reset();
}

bool Accessory::onData(const uint8_t* bytes, size_t length)
{
    return m_decoder.feed(bytes, length,
        [this](uint8_t type, const uint8_t* payload, size_t size) { return onReport(type, payload, size); });
}

bool Accessory::onReport(uint8_t, const uint8_t*, size_t)
{
    return false;
}

void Accessory::writeBytes(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length == 0 || m_session == nullptr)
        return;
    m_session->writeBytes(bytes, static_cast<uint32_t>(length));
}

void Accessory::sendSimpleCommand(uint8_t type)
{
    const uint8_t frame[6] = { 0x33, 0xC3, 0x00, 0x01, 0x00, type };
    writeBytes(frame, sizeof(frame));
}

void Accessory::requestCalibrationBlock(uint8_t n)
{
    m_lastCalibrationRequest = static_cast<uint8_t>(kReportCalibrationFirst | n);
    sendSimpleCommand(m_lastCalibrationRequest);
}

bool Accessory::readFirmwarePatch(int& out) const
{
    if (m_session == nullptr || m_session->firmwareRevision().empty())
        return false;
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (std::sscanf(m_session->firmwareRevision().c_str(), "%d.%d.%d", &major, &minor, &patch) != 3)
        return false;
    out = patch;
    return true;
}

} // namespace ZO::PADO2
