#pragma once

#include <initializer_list>
#include <vector>

#include "core/hardware/Accessory.h"

namespace ZO::PADO2 {

// A controller whose analogs are calibrated at each start: the host asks
// for the calibration blocks (32 bytes each) one after the other, applies
// their entries to the analog records and then sends the start command.
class CalibratedAccessory : public Accessory {
public:
    static constexpr size_t kBlockBytes = 32;

    // Where a model keeps its calibration entries: three-value entries
    // {low, centre, high} and two-value entries {low, high} of 16-bit words,
    // with the analog each one calibrates.
    struct CalibrationLayout {
        uint8_t blockCount;
        size_t tripleOffset;
        std::vector<uint8_t> tripleTargets;
        size_t pairOffset;
        std::vector<uint8_t> pairTargets;
    };

    bool onReport(uint8_t type, const uint8_t* payload, size_t length) override;
    // The listener's UI tick.
    void onTick() override;
    // The LED report: 0xB3 0xC3 0x00, length, the report type, then one
    // brightness byte per LED; nothing without a session, or when not forced
    // and nothing changed.
    void sendLEDs(bool force) override;

    const PotiData& analog(size_t n) const { return m_analogs.at(n); }
    bool isStartingUp() const { return m_startingUp; }

protected:
    CalibratedAccessory(
        const ControlCounts& counts, CalibrationLayout layout, std::initializer_list<int> unipolarAnalogs);

    void onStart() override;
    // The input report (type 0x01) of the model; false for a wrong length.
    virtual bool onInputReport(const uint8_t* payload, size_t length) = 0;
    // How the model frames its host commands.
    virtual void requestBlock(uint8_t n) { requestCalibrationBlock(n); }
    virtual void sendStartCommand() { sendSimpleCommand(kCommandStart); }
    virtual uint8_t ledReportType() const = 0;
    // The brightness that goes out for LED index.
    virtual uint8_t wireByte(size_t index) const { return wireBrightness(ledByte(index), ledMaximum()); }

    // A level meter of segmentCount LEDs from first, each lit (228) when the
    // level is above its threshold, and its clip LED; true when any changed.
    bool lightMeter(
        uint32_t first, const float* thresholds, size_t segmentCount, uint32_t clipLED, bool clip, float level);

private:
    void applyCalibration();

    CalibrationLayout m_layout;
    std::vector<uint8_t> m_calibration; // the blocks one after the other
};

} // namespace ZO::PADO2
