/*
 * Walks a controller through its start-up: one calibration block is requested at a time, each
 * awaited reply is stored and triggers the next request, and after the last one the entries are
 * written to the analog records and the start command goes out. Input reports go to the model's
 * own handler whatever stage the start-up has reached. The class also packs the LED brightness
 * bytes into one report and lights level meters through the clamped LED setter.
 */
#include "core/hardware/CalibratedAccessory.h"

#include "core/hardware/ControllerCallback.h"
#include "vekit/base/Logger.h"

namespace ZO::PADO2 {

namespace {
constexpr int32_t kMaxRaw = 4095;
// The least travel between calibration points that still gives a
// usable scale (and never a division by zero or an inverted one).
constexpr int32_t kMinHalfTravel = 48;
constexpr int32_t kMinTravel = 32;
} // namespace

// m_calibration is sized from m_layout.blockCount, not from the moved-from parameter, so m_layout
// must stay declared before it. The 0xFF fill makes each word 0xFFFF until its block arrives,
// which applyCalibration treats as never written.
CalibratedAccessory::CalibratedAccessory(
    const ControlCounts& counts, CalibrationLayout layout, std::initializer_list<int> unipolarAnalogs)
    : Accessory(counts)
    , m_layout(std::move(layout))
    , m_calibration(kBlockBytes * m_layout.blockCount, 0xFF)
{
    for (int n : unipolarAnalogs)
        m_analogs.at(static_cast<size_t>(n)).unipolar = true;
}

void CalibratedAccessory::onStart()
{
    m_startingUp = true;
    requestBlock(0);
}

bool CalibratedAccessory::onReport(uint8_t type, const uint8_t* payload, size_t length)
{
    if (type == kReportInput)
        return onInputReport(payload, length);
    if (type < kReportCalibrationFirst || type >= kReportCalibrationFirst + m_layout.blockCount)
        return false;
    if (length != kBlockBytes)
        return false;
    uint8_t n = static_cast<uint8_t>(type - kReportCalibrationFirst);
    // Block n lands at byte 32 * n: block 2 fills bytes 64 to 95.
    std::copy(payload, payload + kBlockBytes, m_calibration.begin() + static_cast<long>(n * kBlockBytes));
    // Only a block that matches the last recorded request moves the sequence on; another one is
    // just stored.
    if (m_startingUp && m_lastCalibrationRequest == type) {
        if (n + 1 < m_layout.blockCount) {
            requestBlock(static_cast<uint8_t>(n + 1));
        } else {
            m_startingUp = false;
            applyCalibration();
            sendStartCommand();
        }
    }
    return true;
}

void CalibratedAccessory::onTick()
{
    if (m_listener != nullptr)
        m_listener->onUITick();
}

void CalibratedAccessory::sendLEDs(bool force)
{
    if (m_session == nullptr)
        return;
    if (!force && !isDirty())
        return;
    clearDirty();
    size_t count = ledCount();
    size_t length = count + 1;
    // The length field counts the type byte as well as the LEDs, low byte first: 300 LEDs give
    // 301, sent as 0x2D 0x01.
    std::vector<uint8_t> report
        = { 0xB3, 0xC3, 0x00, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), ledReportType() };
    for (size_t i = 0; i < count; ++i)
        report.push_back(wireByte(i));
    writeBytes(report.data(), report.size());
}

bool CalibratedAccessory::lightMeter(
    uint32_t first, const float* thresholds, size_t segmentCount, uint32_t clipLED, bool clip, float level)
{
    bool changed = false;
    // The setter stands left of the || so that it runs for every segment; the other way round, the
    // first change would keep the later LEDs from being set.
    for (size_t i = 0; i < segmentCount; ++i)
        changed = setLEDRawClamped(first + static_cast<uint32_t>(i), level > thresholds[i] ? kLit : 0) || changed;
    changed = setLEDRawClamped(clipLED, (level > 1.0f || clip) ? kLit : 0) || changed;
    return changed;
}

void CalibratedAccessory::applyCalibration()
{
    auto word = [this](size_t offset) {
        return static_cast<int32_t>(m_calibration[offset] | (m_calibration[offset + 1] << 8));
    };
    // A field above 4095 (0xFFFF: never written) keeps what the record has.
    auto take = [](int32_t value, int32_t current) { return value > kMaxRaw ? current : value; };
    int refused = 0;
    // The layout's offsets must keep each entry inside the stored blocks, since word() does no
    // range check.
    for (size_t i = 0; i < m_layout.tripleTargets.size(); ++i) {
        PotiData& analog = m_analogs.at(m_layout.tripleTargets[i]);
        size_t at = m_layout.tripleOffset + 6 * i;
        int32_t low = take(word(at), analog.low);
        int32_t centre = take(word(at + 2), analog.centre);
        int32_t high = take(word(at + 4), analog.high);
        // The test runs on the merged values, so a fresh low may be checked against a kept centre.
        // All three are stored or none: 0, 2048, 2096 is refused because 48 is not greater than
        // 48.
        if (centre - low > kMinHalfTravel && high - centre > kMinHalfTravel) {
            analog.low = low;
            analog.centre = centre;
            analog.high = high;
        } else {
            ++refused;
        }
    }
    for (size_t i = 0; i < m_layout.pairTargets.size(); ++i) {
        PotiData& analog = m_analogs.at(m_layout.pairTargets[i]);
        size_t at = m_layout.pairOffset + 4 * i;
        int32_t low = take(word(at), analog.low);
        int32_t high = take(word(at + 2), analog.high);
        if (high - low > kMinTravel) {
            analog.low = low;
            analog.high = high;
        } else {
            ++refused;
        }
    }
    if (refused > 0)
        zo::logger::Logger::instance().logf(
            "Accessory: %d calibration entries unusable, those controls keep their defaults", refused);
}

} // namespace ZO::PADO2
