#pragma once

#include "core/hardware/CalibratedAccessory.h"

namespace ZO::PADO2::Turnova::TactraBellac {

// The four-deck controller: 85 buttons, 36 analogs, 9 encoders, 2 jogs.
class Accessory : public CalibratedAccessory {
public:
    static constexpr size_t kInputReportBytes = 98;

    Accessory();
    // "BPwr", "FS  ", "PhnA", "PhnB": 0 or 1 from the status byte.
    bool getProperty(uint32_t code, int& out) const;

protected:
    bool onInputReport(const uint8_t* payload, size_t length) override;

private:
    uint8_t m_statusByte = 0;
};

} // namespace ZO::PADO2::Turnova::TactraBellac
