/*
 * Decodes the four-deck controller's input reports and places its meters and digits in the LED
 * buffer of the base class. A report goes through readDeckReport() together with the status byte
 * that getProperty() answers from. In the other direction setDigit() builds a mask for
 * setDigitSegments(), which writes eight LEDs per digit, and wireByte() gives the value to send
 * for an index. getLEDInfo() describes the same index layout, so it must change together with the
 * meter and display offsets.
 */
#include "core/hardware/TactraBellacAccessory.h"

#include <iterator>

#include "core/hardware/ControllerCallback.h"

namespace ZO::PADO2::Turnova::TactraBellac {

namespace {
const Accessory::StatusBit kStatusBits[] = {
    { fourCharCode("BPwr"), 0 },
    { fourCharCode("FS  "), 2 },
    { fourCharCode("PhnA"), 5 },
    { fourCharCode("PhnB"), 6 },
};
}

Accessory::Accessory()
    : CalibratedAccessory({ kLEDCount, 85, 36, 9, 2 },
        { 6, 14, { 28, 29, 30, 31, 32, 33, 34, 35, 11, 15, 19, 23, 10, 14, 18, 22, 9, 13, 17, 21, 8, 12, 16, 20, 7 },
            164, { 24, 25, 26, 27, 1, 2, 0 } },
        { 0, 1, 2, 24, 25, 26, 27 })
{
}

bool Accessory::onInputReport(const uint8_t* payload, size_t length)
{
    // The layout offsets are fixed, so a report of another length is refused before a byte is
    // read.
    if (length != kInputReportBytes)
        return false;
    static constexpr DeckReportLayout kLayout { 19, 8, 20, 26, 8 };
    readDeckReport(payload, kLayout, m_statusByte, kStatusBits, std::size(kStatusBits));
    return true;
}

bool Accessory::getLEDInfo(Interfaces::LEDInfo& info) const
{
    // The base answers the index as a single LED, or false beyond the buffer.
    if (!Interfaces::LEDs::getLEDInfo(info))
        return false;
    uint32_t index = info.index;
    if (index <= 30 && index % 8 != 7) {
        info.groupCount = 2;
        info.groupSize = 7;
        info.position = static_cast<uint8_t>(index % 8);
    } else if (index >= 52 && index <= 75) {
        info.kind = Interfaces::LEDInfo::kRGBComponent;
        info.component = static_cast<uint8_t>((index - 52) % 3);
    } else if (index >= kFirstDisplayLED && index <= 171) {
        info.groupCount = 4;
        info.groupSize = 8;
        info.position = static_cast<uint8_t>((index - kFirstDisplayLED) % 8);
        info.rowCount = 2;
        // 140 has bit 2 set, so the first four LEDs of a digit, such as 140-143, are row 0 and the
        // next four, 144-147, are row 1.
        info.row = (index & 4) == 0 ? 1 : 0;
    }
    return true;
}

bool Accessory::setMeter(int meter, bool clip, float level)
{
    static constexpr float kThresholds[6] = { 0.0f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f };
    static constexpr uint32_t kFirstLEDs[4] = { 8, 16, 0, 24 };
    if (meter < 0 || meter >= getMeterCount())
        return false;
    // Meters are not numbered in LED order: meter 2 uses LEDs 0-5, with its clip LED at 6.
    uint32_t first = kFirstLEDs[meter];
    return lightMeter(first, kThresholds, 6, first + 6, clip, level);
}

bool Accessory::setDigitSegments(int digit, uint8_t mask)
{
    if (digit < 0 || digit >= getDigitCount())
        return false;
    bool changed = false;
    for (uint32_t b = 0; b < 8; ++b) {
        uint32_t led = kFirstDisplayLED + 8 * static_cast<uint32_t>(digit) + b;
        // The write stands left of the ||; the other way round, the first change would skip the
        // remaining segments.
        changed = setLEDRawClamped(led, ((mask >> b) & 1) != 0 ? kLit : 0) || changed;
    }
    return changed;
}

bool Accessory::setDigit(int digit, int value, bool point)
{
    // The remainder of a negative number is negative in C++, hence the + 10: -3 gives 7, and 12
    // gives 2.
    int units = ((value % 10) + 10) % 10;
    return setDigitSegments(digit, static_cast<uint8_t>(kSegmentDigits[units] | (point ? 1 : 0)));
}

uint8_t Accessory::wireByte(size_t index) const
{
    return wireBrightness(index == kAlwaysLitLED ? kLit : ledByte(index), ledMaximum());
}

bool Accessory::getProperty(uint32_t code, int& out) const
{
    for (const StatusBit& bit : kStatusBits) {
        if (bit.code == code) {
            out = (m_statusByte >> bit.bit) & 1;
            return true;
        }
    }
    return ZO::PADO2::Accessory::getProperty(code, out);
}

} // namespace ZO::PADO2::Turnova::TactraBellac
