#include "core/hardware/TactraTamsinAccessory.h"

namespace ZO::PADO2::Turnova::TactraTamsin {

namespace {
// Without a readable revision the device is taken for a current one.
constexpr int kFirstCurrentPatch = 8;
} // namespace

Accessory::Accessory()
    : CalibratedAccessory(
        { 5, 14, 0, 0 }, { 3, 18, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 84, { 11, 12, 13 } }, { 0, 5, 11, 12, 13 })
{
}

void Accessory::onStart()
{
    int patch = kFirstCurrentPatch;
    if (!readFirmwarePatch(patch))
        patch = kFirstCurrentPatch;
    m_legacy = patch < kFirstCurrentPatch;
    CalibratedAccessory::onStart();
}

void Accessory::resetState()
{
    CalibratedAccessory::resetState();
    m_legacyDecoder.reset();
}

bool Accessory::onData(const uint8_t* bytes, size_t length)
{
    if (!m_legacy)
        return CalibratedAccessory::onData(bytes, length);
    return m_legacyDecoder.feed(bytes, length,
        [this](uint8_t type, const uint8_t* payload, size_t size) { return onReport(type, payload, size); });
}

bool Accessory::onInputReport(const uint8_t* payload, size_t length)
{
    if (length != kInputReportBytes)
        return false;
    readAnalogs(payload);
    readButtons(payload + 28);
    return true;
}

void Accessory::requestBlock(uint8_t n)
{
    if (!m_legacy) {
        requestCalibrationBlock(n);
        return;
    }
    m_lastCalibrationRequest = static_cast<uint8_t>(kReportCalibrationFirst | n);
    sendLegacyCommand(m_lastCalibrationRequest);
}

void Accessory::sendStartCommand()
{
    if (m_legacy)
        sendLegacyCommand(kCommandStart);
    else
        sendSimpleCommand(kCommandStart);
}

void Accessory::sendLegacyCommand(uint8_t type)
{
    const uint8_t command[3] = { 0x33, 0xC3, type };
    writeBytes(command, sizeof(command));
}

} // namespace ZO::PADO2::Turnova::TactraTamsin
