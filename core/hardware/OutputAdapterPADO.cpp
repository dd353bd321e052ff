/*
 * Turns the mapping's 0..1 LED values into accessory LED levels inside an adjustable brightness
 * range, and writes numbers, loop sizes and text to a two-digit half of the display. Both
 * brightness setters end in updateRange(), which keeps the minimum at or below the maximum and
 * raises the flag that takeBrightnessChanged() hands out once. The setters write no LEDs
 * themselves, so that flag is the cue to draw them again. Without an accessory or a display the
 * calls that need it do nothing.
 */
#include "core/hardware/OutputAdapterPADO.h"

#include <algorithm>
#include <cmath>

#include "core/hardware/Accessory.h"
#include "core/hardware/LEDDisplay.h"

namespace {
uint8_t component(float x)
{
    return static_cast<uint8_t>(static_cast<int>(x) & 0xFF);
}
} // namespace

OutputAdapterPADO::OutputAdapterPADO(ZO::PADO2::Accessory* accessory, float maximum, float minimum)
    : m_accessory(accessory)
    , m_display(accessory != nullptr ? accessory->getLEDDisplay() : nullptr)
    , m_maximum(maximum)
    , m_minimum(std::min(maximum, minimum))
{
    updateRange();
}

void OutputAdapterPADO::updateRange()
{
    // A maximum set directly below the minimum drags the minimum down with it: with a minimum of
    // 0.3, setting the maximum to 0.2 leaves both at 0.2 and a range of 0.
    m_minimum = std::min(m_maximum, m_minimum);
    m_range = std::clamp(m_maximum - m_minimum, 0.0f, 1.0f);
    m_changed = true;
}

void OutputAdapterPADO::setMaxBrightness(float x)
{
    if (x == kStepUp) {
        m_maximum = std::min(std::max(m_maximum + kStep, m_minimum), 1.0f);
    } else if (x == kStepDown) {
        m_maximum = std::max(m_maximum - kStep, m_minimum);
        if (m_maximum <= 0.0f)
            m_maximum = 0.0f;
    } else {
        m_maximum = x;
    }
    updateRange();
}

void OutputAdapterPADO::setMinBrightness(float x)
{
    if (x == kStepUp) {
        m_minimum = std::min(std::min(m_maximum, m_minimum + kStep), 1.0f);
    } else if (x == kStepDown) {
        m_minimum = std::min(m_maximum, m_minimum - kStep);
        if (m_minimum <= 0.0f)
            m_minimum = 0.0f;
    } else {
        m_minimum = x;
    }
    updateRange();
}

bool OutputAdapterPADO::takeBrightnessChanged()
{
    bool changed = m_changed;
    m_changed = false;
    return changed;
}

void OutputAdapterPADO::setLED(int index, float value)
{
    if (m_accessory == nullptr || index < 0)
        return;
    // With a maximum of 0.8 and a minimum of 0.2, a value of 0.5 gives 0.2 + 0.6 * 0.5 = 0.5. A
    // value of 0 still gives 0.2; a negative one skips the minimum and gives 0.
    float fraction = value < 0.0f ? 0.0f : m_minimum + m_range * value;
    m_accessory->setLEDFraction(static_cast<uint32_t>(index), fraction);
}

void OutputAdapterPADO::setLEDRGB(int index, float r, float g, float b)
{
    if (m_accessory == nullptr || index < 0)
        return;
    uint32_t i = static_cast<uint32_t>(index);
    // The colour is written without the brightness range; setLEDRGBLevel() is the one that applies
    // it.
    m_accessory->setLEDRawTriple(i, i + 1, i + 2, component(127.0f * r), component(127.0f * g), component(127.0f * b));
}

void OutputAdapterPADO::setLEDRGBLevel(int index, float r, float g, float b, float level)
{
    if (m_accessory == nullptr || index < 0)
        return;
    float scale = (m_minimum + m_range * level) * 127.0f;
    uint32_t i = static_cast<uint32_t>(index);
    m_accessory->setLEDRawTriple(i, i + 1, i + 2, component(scale * r), component(scale * g), component(scale * b));
}

void OutputAdapterPADO::setDisplayNumber(bool right, int number)
{
    if (m_display == nullptr)
        return;
    int first = right ? 2 : 0;
    int a = std::abs(number);
    bool negative = number < 0;
    // A negative number is a fraction: the point marks it.
    if (a > 9)
        m_display->setDigit(first, a / 10, negative);
    else
        m_display->setDigitSegments(first, 0);
    // The point goes on the first digit shown: -16 gives "1." and "6", -4 gives a blank and "4.".
    m_display->setDigit(first + 1, a % 10, negative && a < 10);
}

void OutputAdapterPADO::setDisplayLoopSize(bool right, float beats)
{
    // A quarter beat becomes -4, which setDisplayNumber() shows as 4 with a point.
    float v = beats < 1.0f ? -1.0f / beats : beats;
    setDisplayNumber(right, static_cast<int>(std::round(v)));
}

void OutputAdapterPADO::setDisplayText(bool right, const std::string& text)
{
    if (m_display == nullptr)
        return;
    int first = right ? 2 : 0;
    m_display->setDigitSegments(first, ZO::PADO2::Interfaces::LEDDisplay::segmentCodeOf(text.empty() ? ' ' : text[0]));
    m_display->setDigitSegments(
        first + 1, ZO::PADO2::Interfaces::LEDDisplay::segmentCodeOf(text.size() < 2 ? ' ' : text[1]));
}
