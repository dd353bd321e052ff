#pragma once

#include "core/hardware/OutputAdapter.h"

namespace ZO::PADO2 {
class Accessory;
namespace Interfaces {
class LEDDisplay;
}
} // namespace ZO::PADO2

// OutputAdapter over an accessory's LEDs and display, with a brightness
// range the user adjusts: an LED shown at 0 glows at the minimum, one shown
// at 1 at the maximum (both 0..1 of the LED maximum).
class OutputAdapterPADO : public OutputAdapter {
public:
    static constexpr float kStep = 0.05f;
    static constexpr float kStepUp = -5.0f;
    static constexpr float kStepDown = -10.0f;

    OutputAdapterPADO(ZO::PADO2::Accessory* accessory, float maximum, float minimum);

    void setMaxBrightness(float x) override;
    void setMinBrightness(float x) override;
    bool takeBrightnessChanged() override;
    void setLED(int index, float value) override;
    void setLEDRGB(int index, float r, float g, float b) override;
    void setLEDRGBLevel(int index, float r, float g, float b, float level) override;
    void setDisplayNumber(bool right, int number) override;
    void setDisplayLoopSize(bool right, float beats) override;
    void setDisplayText(bool right, const std::string& text) override;

    float maximum() const { return m_maximum; }
    float minimum() const { return m_minimum; }

private:
    void updateRange();

    ZO::PADO2::Accessory* m_accessory;
    ZO::PADO2::Interfaces::LEDDisplay* m_display;
    float m_maximum;
    float m_minimum;
    float m_range = 0.0f;
    bool m_changed = true;
};
