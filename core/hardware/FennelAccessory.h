#pragma once

#include "core/hardware/Accessory.h"

namespace ZO::PADO2::Turnova::Fennel {

// The audio interface: two endless knobs, each reported as an 8-bit
// counter. No LEDs and no calibration: the start command goes out at once.
class Accessory : public ZO::PADO2::Accessory {
public:
    static constexpr size_t kEncoderCount = 2;
    static constexpr size_t kInputReportBytes = 2;

    bool onReport(uint8_t type, const uint8_t* payload, size_t length) override;
    // No LEDs and no per-tick work.
    bool needsTicks() const override { return false; }

protected:
    void onStart() override;
    void resetState() override;

private:
    static constexpr int kNoValue = -999;
    int m_encoders[kEncoderCount] = { kNoValue, kNoValue };
};

} // namespace ZO::PADO2::Turnova::Fennel
