#pragma once

#include "core/hardware/CalibratedAccessory.h"

namespace ZO::PADO2::Turnova::TactraTamsin {

// The mixer controller: 5 buttons, 14 analogs. Firmware with a revision
// whose third number is below 8 speaks the older framing without length
// field.
class Accessory : public CalibratedAccessory {
public:
    static constexpr size_t kInputReportBytes = 29;

    Accessory();
    bool onData(const uint8_t* bytes, size_t length) override;
    bool usesLegacyFraming() const { return m_legacy; }

protected:
    void onStart() override;
    void resetState() override;
    bool onInputReport(const uint8_t* payload, size_t length) override;
    void requestBlock(uint8_t n) override;
    void sendStartCommand() override;

private:
    void sendLegacyCommand(uint8_t type);

    bool m_legacy = false;
    LegacyFrameDecoder m_legacyDecoder;
};

} // namespace ZO::PADO2::Turnova::TactraTamsin
