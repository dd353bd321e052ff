/*
 * Decodes the two-deck controller's input reports and maps its meters onto the LED buffer of the
 * base class. onInputReport() passes m_statusByte to readDeckReport(), and getProperty() answers
 * "BPwr" from the lowest bit of that byte. setMeter() and getLEDInfo() share one layout, two runs
 * of five LEDs from index 0, and wireByte() settles what is sent for an LED.
 */
#include "core/hardware/TactraOrrinAccessory.h"

#include <iterator>

#include "core/hardware/ControllerCallback.h"

namespace ZO::PADO2::Turnova::TactraOrrin {

namespace {
const Accessory::StatusBit kStatusBits[] = { { fourCharCode("BPwr"), 0 } };
}

Accessory::Accessory()
    : CalibratedAccessory({ kLEDCount, 53, 23, 7, 2 },
        { 4, 12, { 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 4, 5 }, 108, { 1, 2, 7, 8, 0 } },
        { 0, 1, 2, 5, 7, 8 })
{
}

bool Accessory::onInputReport(const uint8_t* payload, size_t length)
{
    // Checked first, because the layout below assumes a report of exactly this size.
    if (length != kInputReportBytes)
        return false;
    static constexpr DeckReportLayout kLayout { 15, 8, 16, 20, 12 };
    readDeckReport(payload, kLayout, m_statusByte, kStatusBits, std::size(kStatusBits));
    return true;
}

bool Accessory::getLEDInfo(Interfaces::LEDInfo& info) const
{
    // The base answers the index as a single LED, or false beyond the buffer.
    if (!Interfaces::LEDs::getLEDInfo(info))
        return false;
    uint32_t index = info.index;
    if (index <= 9) {
        info.groupCount = 2;
        info.groupSize = 5;
        info.position = static_cast<uint8_t>(index % 5);
    } else if (index >= 37 && index <= 60) {
        info.kind = Interfaces::LEDInfo::kRGBComponent;
        // Eight pads of three LEDs: index 41 gives (41 - 37) % 3 = 1, the second component of the
        // second pad.
        info.component = static_cast<uint8_t>((index - 37) % 3);
    }
    return true;
}

bool Accessory::setMeter(int meter, bool clip, float level)
{
    static constexpr float kThresholds[4] = { 0.0f, 0.25f, 0.5f, 0.75f };
    if (meter < 0 || meter >= getMeterCount())
        return false;
    // Meter 1 takes LEDs 5-8 for the level and LED 9 for clip.
    uint32_t first = static_cast<uint32_t>(meter * 5);
    return lightMeter(first, kThresholds, 4, first + 4, clip, level);
}

uint8_t Accessory::wireByte(size_t index) const
{
    // This LED is lit whenever the device is driven.
    return wireBrightness(index == kAlwaysLitLED ? kLit : ledByte(index), ledMaximum());
}

bool Accessory::getProperty(uint32_t code, int& out) const
{
    if (code == fourCharCode("BPwr")) {
        // Bit 0 repeats the entry in kStatusBits, so the two have to change together.
        out = m_statusByte & 1;
        return true;
    }
    return ZO::PADO2::Accessory::getProperty(code, out);
}

} // namespace ZO::PADO2::Turnova::TactraOrrin
