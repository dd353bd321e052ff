#pragma once

#include "core/hardware/CalibratedAccessory.h"

namespace ZO::PADO2::Turnova::TactraOrrin {

// The two-deck controller: 69 LEDs (RGB pads at 37-60), 53 buttons,
// 23 analogs, 7 encoders, 2 jogs and two level meters.
class Accessory : public CalibratedAccessory {
public:
    static constexpr size_t kLEDCount = 69;
    static constexpr size_t kInputReportBytes = 66;
    static constexpr uint32_t kAlwaysLitLED = 28;

    Accessory();
    bool getProperty(uint32_t code, int& out) const override;
    bool getLEDInfo(Interfaces::LEDInfo& info) const override;

    int getMeterCount() const { return 2; }
    // level 0..1; clip lights the meter's clip LED.
    bool setMeter(int meter, bool clip, float level);

protected:
    bool onInputReport(const uint8_t* payload, size_t length) override;
    uint8_t ledReportType() const override { return 0x83; }
    uint8_t wireByte(size_t index) const override;

private:
    uint8_t m_statusByte = 0;
};

} // namespace ZO::PADO2::Turnova::TactraOrrin
