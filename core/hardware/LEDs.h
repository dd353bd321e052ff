#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ZO::PADO2::Interfaces {

// Where an LED sits in its device's LED buffer and how it is driven.
struct LEDInfo {
    enum Kind : uint8_t {
        kSingle = 0,
        kRGBComponent = 1, // one of three bytes of an RGB LED
        kCoded = 2, // one byte: colour x 4 + level
    };
    uint32_t index = 0; // filled by the caller
    uint8_t kind = kSingle;
    uint8_t component = 0;
    uint8_t groupCount = 0;
    uint8_t groupSize = 0;
    uint8_t position = 0;
    uint8_t rowCount = 0;
    uint8_t row = 0;
};

// A device's LED buffer, one byte per LED. A byte with bit 7 clear is a raw
// brightness 0..127; with bit 7 set it is a percentage (0x80 + p, p 0..100).
//
// Threads: LED writes may come from any thread. The bytes are atomic
// (relaxed); the dirty flag is set with release order after a write and
// taken with acquire order before a report is built, so a change either
// travels in the report being built or leaves the flag set for the next.
class LEDs {
public:
    // Byte values of a single LED by level 0..3 (off, 30 %, full, full).
    static constexpr uint8_t kLevelBytes[4] = { 0x80, 0x9E, 0xE4, 0xFF };
    static constexpr uint8_t kLit = 228; // 0x80 + 100 %

    explicit LEDs(size_t count = 0, uint8_t maximum = 127);
    virtual ~LEDs() = default;
    LEDs(const LEDs&) = delete;
    LEDs& operator=(const LEDs&) = delete;

    size_t ledCount() const { return m_count; }
    uint8_t ledMaximum() const { return m_maximum; }
    uint8_t ledByte(size_t index) const;

    // True when the LED changed.
    virtual bool setLED(uint32_t index, int colour, int level);
    bool setLEDColour(uint32_t index, int colour);
    bool setLEDLevel(uint32_t index, int level);
    bool setLEDOff(uint32_t index);
    virtual bool setLEDRaw(uint32_t index, uint8_t value);
    bool setLEDRGB(uint32_t index, uint8_t r, uint8_t g, uint8_t b);
    bool setLEDRawClamped(uint32_t index, uint8_t value);
    bool setLEDFraction(uint32_t index, float x);
    bool setLEDPercent(uint32_t index, float x);
    bool setLEDRawTriple(uint32_t first, uint32_t second, uint32_t third, uint8_t a, uint8_t b, uint8_t c);

    // Builds the device's LED report and writes it, when forced or dirty.
    virtual void sendLEDs(bool force) = 0;
    // The base answers every index in the buffer as a single LED.
    virtual bool getLEDInfo(LEDInfo& info) const;
    // The colour words (0xAARRGGBB) of the model's table: 19 rows x 3 columns.
    virtual const uint32_t (*getColourTable() const)[3];

    // The brightness byte (0..maximum) that goes out for a buffer byte.
    static uint8_t wireBrightness(uint8_t value, uint8_t maximum);

protected:
    bool isDirty() const { return m_dirty.load(std::memory_order_acquire); }
    void clearDirty() { m_dirty.store(false, std::memory_order_release); }

private:
    bool store(uint32_t index, uint8_t value);

    size_t m_count;
    uint8_t m_maximum;
    std::unique_ptr<std::atomic<uint8_t>[]> m_buffer;
    std::atomic<bool> m_dirty { true };
};

// Colour table 2 (the two-deck and four-deck controllers): columns bright,
// dim (LED brightness 0..127) and screen (0..255).
extern const uint32_t kLEDColourTable2[19][3];

} // namespace ZO::PADO2::Interfaces
