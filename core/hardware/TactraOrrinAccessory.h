#pragma once

#include "core/hardware/CalibratedAccessory.h"

namespace ZO::PADO2::Turnova::TactraOrrin {

// The two-deck controller: 53 buttons, 23 analogs, 7 encoders, 2 jogs.
class Accessory : public CalibratedAccessory {
public:
    static constexpr size_t kInputReportBytes = 66;

    Accessory();
    bool getProperty(uint32_t code, int& out) const;

protected:
    bool onInputReport(const uint8_t* payload, size_t length) override;

private:
    uint8_t m_statusByte = 0;
};

} // namespace ZO::PADO2::Turnova::TactraOrrin
