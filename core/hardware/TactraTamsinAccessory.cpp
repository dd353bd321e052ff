/*
 * Drives the mixer controller in one of two framings, chosen in onStart() from the firmware
 * revision and kept in m_legacy. Receiving, calibration requests, the start command and LED
 * reports all branch on that flag: current firmware goes through the base class, older firmware
 * through m_legacyDecoder and hand-built messages without a length field. Decoded legacy reports
 * are handed to onReport(). The meter LEDs follow one layout in setMeter(), getLEDInfo() and
 * wireByte(): seven per meter, the last one for clip.
 */
#include "core/hardware/TactraTamsinAccessory.h"

namespace ZO::PADO2::Turnova::TactraTamsin {

namespace {
// Without a readable revision the device is taken for a current one.
constexpr int kFirstCurrentPatch = 8;
} // namespace

Accessory::Accessory()
    : CalibratedAccessory({ kLEDCount, 5, 14, 0, 0 },
        { 3, 18, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 84, { 11, 12, 13 } }, { 0, 5, 11, 12, 13 })
{
}

void Accessory::onStart()
{
    int patch = kFirstCurrentPatch;
    // A failed read may have left something in patch, so the default is put back. Patch 7 selects
    // the older framing, 8 the current one.
    if (!readFirmwarePatch(patch))
        patch = kFirstCurrentPatch;
    m_legacy = patch < kFirstCurrentPatch;
    // Runs after m_legacy is set, so that whatever the base start sends or receives already uses
    // the right framing.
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

const FrameDamage& Accessory::inputDamage() const
{
    return m_legacy ? m_legacyDecoder.damage() : CalibratedAccessory::inputDamage();
}

bool Accessory::onInputReport(const uint8_t* payload, size_t length)
{
    if (length != kInputReportBytes)
        return false;
    readAnalogs(payload);
    // Fourteen analogs of two bytes each fill the first 28 bytes, which leaves the last of the 29
    // for the buttons.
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

void Accessory::sendLEDs(bool force)
{
    if (!m_legacy) {
        CalibratedAccessory::sendLEDs(force);
        return;
    }
    // force skips the dirty check but not the session check; without a session the dirty mark
    // stays for a later call.
    if (m_session == nullptr || (!force && !isDirty()))
        return;
    clearDirty();
    uint8_t report[3 + kLEDCount] = { 0xB3, 0xC3, 0x80 };
    for (size_t i = 0; i < kLEDCount; ++i)
        report[3 + i] = wireByte(i);
    writeBytes(report, sizeof(report));
}

uint8_t Accessory::wireByte(size_t index) const
{
    // The stored value is tested before ledMaximum() is applied, so a lowered maximum does not
    // make this check blank a segment.
    uint8_t value = ledByte(index);
    // A meter segment is either full or dark.
    if (index < kMeterLEDs && (value & 0x80) != 0 && value < kLit)
        return 0;
    return wireBrightness(value, ledMaximum());
}

bool Accessory::getLEDInfo(Interfaces::LEDInfo& info) const
{
    // The base answers the index as a single LED, or false beyond the buffer.
    if (!Interfaces::LEDs::getLEDInfo(info))
        return false;
    uint32_t index = info.index;
    if (index <= 13) {
        info.groupCount = 2;
        info.groupSize = 7;
        info.position = static_cast<uint8_t>(index % 7);
    } else if (index == 16 || index == 17 || index == 19 || index == 20) {
        info.groupCount = 1;
        info.groupSize = 2;
        info.position = (index == 16 || index == 19) ? 0 : 1;
    }
    return true;
}

bool Accessory::setMeter(int meter, bool clip, float level)
{
    static constexpr float kThresholds[6] = { 0.0f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f };
    if (meter < 0 || meter >= getMeterCount())
        return false;
    uint32_t first = static_cast<uint32_t>(meter * 7);
    return lightMeter(first, kThresholds, 6, first + 6, clip, level);
}

void Accessory::sendLegacyCommand(uint8_t type)
{
    const uint8_t command[3] = { 0x33, 0xC3, type };
    writeBytes(command, sizeof(command));
}

} // namespace ZO::PADO2::Turnova::TactraTamsin
