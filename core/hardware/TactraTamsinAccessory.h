#pragma once

#include "core/hardware/CalibratedAccessory.h"

namespace ZO::PADO2::Turnova::TactraTamsin {

// The mixer controller: 21 LEDs, 5 buttons, 14 analogs, two level meters. Firmware with a revision
// whose third number is below 8 speaks the older framing without length
// field.
class Accessory : public CalibratedAccessory {
public:
    static constexpr size_t kLEDCount = 21;
    static constexpr size_t kInputReportBytes = 29;
    // LEDs 0-13 are the two level meters.
    static constexpr size_t kMeterLEDs = 14;

    Accessory();
    bool onData(const uint8_t* bytes, size_t length) override;
    const FrameDamage& inputDamage() const override;
    bool usesLegacyFraming() const { return m_legacy; }
    // The older framing's report has no length field: 0xB3 0xC3 0x80 + 21 bytes.
    void sendLEDs(bool force) override;
    bool getLEDInfo(Interfaces::LEDInfo& info) const override;

    int getMeterCount() const { return 2; }
    bool setMeter(int meter, bool clip, float level);

protected:
    void onStart() override;
    void resetState() override;
    bool onInputReport(const uint8_t* payload, size_t length) override;
    void requestBlock(uint8_t n) override;
    void sendStartCommand() override;
    uint8_t ledReportType() const override { return 0x80; }
    uint8_t wireByte(size_t index) const override;

private:
    void sendLegacyCommand(uint8_t type);

    bool m_legacy = false;
    LegacyFrameDecoder m_legacyDecoder;
};

} // namespace ZO::PADO2::Turnova::TactraTamsin
