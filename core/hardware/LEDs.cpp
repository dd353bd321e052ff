/*
 * Keeps one atomic byte per LED and turns colours, levels, fractions and percentages into those
 * bytes. The colour and level setters first ask getLEDInfo for the LED's kind, because each kind
 * encodes its byte differently. Changes then go through store, which raises the dirty flag only
 * when a byte differs. A brightness byte with its top bit set holds a percentage, which
 * wireBrightness resolves against a maximum.
 */
#include "core/hardware/LEDs.h"

#include <algorithm>
#include <cmath>

namespace ZO::PADO2::Interfaces {

namespace {
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

// The row is chosen by colour and the column by level: setLED takes column 0 for levels 2 and 3
// and column 1 for any other.
const uint32_t kLEDColourTable2[19][3] = {
    { rgb(127, 0, 0), rgb(12, 0, 0), rgb(255, 0, 0) },
    { rgb(127, 7, 0), rgb(12, 1, 0), rgb(255, 110, 65) },
    { rgb(127, 16, 0), rgb(11, 3, 0), rgb(255, 154, 18) },
    { rgb(127, 58, 0), rgb(12, 6, 0), rgb(255, 215, 0) },
    { rgb(90, 75, 0), rgb(9, 8, 0), rgb(255, 255, 0) },
    { rgb(43, 104, 0), rgb(2, 6, 0), rgb(172, 255, 47) },
    { rgb(0, 127, 3), rgb(0, 6, 0), rgb(0, 255, 0) },
    { rgb(0, 127, 18), rgb(0, 8, 2), rgb(0, 255, 172) },
    { rgb(0, 98, 82), rgb(0, 7, 6), rgb(0, 255, 255) },
    { rgb(0, 25, 127), rgb(0, 2, 7), rgb(0, 202, 255) },
    { rgb(0, 0, 127), rgb(0, 0, 5), rgb(0, 48, 255) },
    { rgb(10, 0, 127), rgb(2, 1, 9), rgb(66, 50, 210) },
    { rgb(17, 0, 127), rgb(1, 0, 5), rgb(116, 48, 211) },
    { rgb(30, 0, 127), rgb(2, 0, 4), rgb(210, 50, 245) },
    { rgb(100, 0, 92), rgb(6, 0, 4), rgb(255, 0, 255) },
    { rgb(115, 0, 14), rgb(7, 0, 1), rgb(255, 0, 136) },
    { rgb(0, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0) },
    { rgb(35, 40, 40), rgb(11, 14, 11), rgb(90, 90, 90) },
    { rgb(127, 127, 127), rgb(11, 11, 11), rgb(255, 255, 255) },
};

LEDs::LEDs(size_t count, uint8_t maximum)
    : m_count(count)
    , m_maximum(maximum)
    , m_buffer(std::make_unique<std::atomic<uint8_t>[]>(count))
{
    for (size_t i = 0; i < count; ++i)
        m_buffer[i].store(0, relaxed);
}

uint8_t LEDs::ledByte(size_t index) const
{
    return index < m_count ? m_buffer[index].load(relaxed) : 0;
}

bool LEDs::store(uint32_t index, uint8_t value)
{
    if (index >= m_count || m_buffer[index].load(relaxed) == value)
        return false;
    m_buffer[index].store(value, relaxed);
    // Release order after the byte's own store: a thread that reads the flag with acquire order
    // and finds it set also sees the new byte.
    m_dirty.store(true, std::memory_order_release);
    return true;
}

bool LEDs::setLEDRaw(uint32_t index, uint8_t value)
{
    // A byte with the top bit set is a percentage, not a raw brightness, so it passes unclamped.
    if (value > m_maximum && (value & 0x80) == 0)
        value = m_maximum;
    return store(index, value);
}

bool LEDs::setLEDRawClamped(uint32_t index, uint8_t value)
{
    return setLEDRaw(index, value);
}

bool LEDs::setLEDFraction(uint32_t index, float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    // The cast cuts the fraction off: 0.5 with a maximum of 127 stores 63.
    return setLEDRawClamped(index, static_cast<uint8_t>(x * static_cast<float>(m_maximum)));
}

bool LEDs::setLEDPercent(uint32_t index, float x)
{
    float p = std::round(std::clamp(100.0f * x, 0.0f, 100.0f));
    // An x of 0.5 becomes 50 and is stored as 178, the top bit plus 50.
    return setLEDRaw(index, static_cast<uint8_t>(0x80 | static_cast<uint8_t>(p)));
}

bool LEDs::setLEDRawTriple(uint32_t first, uint32_t second, uint32_t third, uint8_t a, uint8_t b, uint8_t c)
{
    bool changed = setLEDRaw(first, a);
    // The call stands before the || so that it runs even when an earlier byte has changed; the
    // other way round it would be skipped.
    changed = setLEDRaw(second, b) || changed;
    changed = setLEDRaw(third, c) || changed;
    return changed;
}

bool LEDs::setLED(uint32_t index, int colour, int level)
{
    LEDInfo info;
    info.index = index;
    if (!getLEDInfo(info))
        return false;
    switch (info.kind) {
    case LEDInfo::kCoded:
        // The level sits in the low two bits and the colour above them: colour 5 at level 2 gives
        // 22. setLEDColour and setLEDLevel each replace one part and keep the other.
        return store(index, static_cast<uint8_t>(level + 4 * colour));
    case LEDInfo::kRGBComponent: {
        if (colour == 0)
            return setLEDRGB(index, 0, 0, 0);
        // Colours 1 to 19 use rows 0 to 18, 30 uses row 17, and other colours above 19 use row 18.
        // Colour 7 at level 2 reads row 6, column 0, which is 0, 127, 3.
        int row = colour == 30 ? 17 : (colour == 31 || colour > 19) ? 18 : colour - 1;
        static constexpr int kColumns[4] = { 1, 1, 0, 0 };
        int column = (level > 3 || level < 0) ? 1 : kColumns[level];
        uint32_t word = getColourTable()[row][column];
        return setLEDRGB(
            index, static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word));
    }
    case LEDInfo::kSingle:
        if (colour == 0 || level > 3 || level < 0) {
            setLEDOff(index);
            // True here means the request was accepted, even if the LED was already dark; the
            // store below answers whether the byte changed.
            return true;
        }
        return store(index, kLevelBytes[level]);
    default:
        return false;
    }
}

bool LEDs::setLEDColour(uint32_t index, int colour)
{
    LEDInfo info;
    info.index = index;
    if (!getLEDInfo(info) || info.kind != LEDInfo::kCoded)
        return false;
    return store(index, static_cast<uint8_t>(colour * 4 + (ledByte(index) & 3)));
}

bool LEDs::setLEDLevel(uint32_t index, int level)
{
    LEDInfo info;
    info.index = index;
    if (!getLEDInfo(info))
        return false;
    if (info.kind == LEDInfo::kCoded)
        return store(index, static_cast<uint8_t>((ledByte(index) & 0xFC) + level));
    if (info.kind == LEDInfo::kSingle && level >= 0 && level <= 3)
        return store(index, kLevelBytes[level]);
    return false;
}

bool LEDs::setLEDOff(uint32_t index)
{
    LEDInfo info;
    info.index = index;
    if (!getLEDInfo(info))
        return false;
    if (info.kind == LEDInfo::kSingle || info.kind == LEDInfo::kCoded)
        return store(index, 0);
    // Only the first component switches the whole triple off; for the other two the answer is
    // false and nothing changes.
    if (info.kind == LEDInfo::kRGBComponent && info.component == 0)
        return setLEDRGB(index, 0, 0, 0);
    return false;
}

bool LEDs::setLEDRGB(uint32_t index, uint8_t r, uint8_t g, uint8_t b)
{
    LEDInfo info;
    info.index = index;
    if (!getLEDInfo(info) || info.kind != LEDInfo::kRGBComponent)
        return false;
    // Any component's index reaches the whole triple: index 7 with component 2 writes LEDs 5, 6
    // and 7. The three must lie next to each other in the order red, green, blue.
    uint32_t first = index - info.component;
    return setLEDRawTriple(first, first + 1, first + 2, r, g, b);
}

bool LEDs::getLEDInfo(LEDInfo& info) const
{
    if (info.index >= m_count)
        return false;
    uint32_t index = info.index;
    // Resets all fields to their defaults, so nothing the caller left in info survives except the
    // index.
    info = LEDInfo {};
    info.index = index;
    return true;
}

const uint32_t (*LEDs::getColourTable() const)[3]
{
    return kLEDColourTable2;
}

uint8_t LEDs::wireBrightness(uint8_t value, uint8_t maximum)
{
    if ((value & 0x80) == 0)
        return value;
    // Percentages stop at 100, so bytes above 228 count as 228. A byte of 178 with a maximum of
    // 127 is 50 percent, or 63.5, and comes out as 64.
    int p = value > 228 ? 100 : value - 128;
    // Rounded to the nearest, halves away from zero.
    return static_cast<uint8_t>((p * maximum * 2 + 100) / 200);
}

} // namespace ZO::PADO2::Interfaces
