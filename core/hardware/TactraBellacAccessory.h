#pragma once

#include "core/hardware/CalibratedAccessory.h"
#include "core/hardware/LEDDisplay.h"

namespace ZO::PADO2::Turnova::TactraBellac {

// The four-deck controller: 174 LEDs (RGB pads at 52-75, a four-digit
// seven-segment display at 140-171), 85 buttons, 36 analogs, 9 encoders,
// 2 jogs and four level meters.
class Accessory : public CalibratedAccessory, public Interfaces::LEDDisplay {
public:
    static constexpr size_t kLEDCount = 174;
    static constexpr size_t kInputReportBytes = 98;
    static constexpr uint32_t kAlwaysLitLED = 41;
    static constexpr uint32_t kFirstDisplayLED = 140;
    // Segment masks of the digits 0-9; bit 0 is the decimal point.
    static constexpr uint8_t kSegmentDigits[10] = { 252, 12, 218, 158, 46, 182, 246, 28, 254, 190 };

    Accessory();
    // "BPwr", "FS  ", "PhnA", "PhnB": 0 or 1 from the status byte.
    bool getProperty(uint32_t code, int& out) const override;
    bool getLEDInfo(Interfaces::LEDInfo& info) const override;

    int getMeterCount() const { return 4; }
    bool setMeter(int meter, bool clip, float level);
    Interfaces::LEDDisplay* getLEDDisplay() override { return this; }
    int getDigitCount() const override { return 4; }
    bool setDigitSegments(int digit, uint8_t mask) override;
    bool setDigit(int digit, int value, bool point) override;

protected:
    bool onInputReport(const uint8_t* payload, size_t length) override;
    uint8_t ledReportType() const override { return 0x83; }
    uint8_t wireByte(size_t index) const override;

private:
    uint8_t m_statusByte = 0;
};

} // namespace ZO::PADO2::Turnova::TactraBellac
