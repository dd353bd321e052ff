#pragma once

#include <string>

// How a mapping lights its device: LED values 0..1 (below 0: off), RGB
// components 0..1 and the two-digit halves of a display. The defaults do
// nothing, for devices without LEDs.
class OutputAdapter {
public:
    virtual ~OutputAdapter() = default;

    // x: the new value, or -5 for one step up and -10 for one step down.
    virtual void setMaxBrightness(float /*x*/) { }
    virtual void setMinBrightness(float /*x*/) { }
    // True once after each brightness change.
    virtual bool takeBrightnessChanged() { return false; }
    virtual void setLED(int /*index*/, float /*value*/) { }
    virtual void setLEDRGB(int /*index*/, float /*r*/, float /*g*/, float /*b*/) { }
    virtual void setLEDRGBLevel(int /*index*/, float /*r*/, float /*g*/, float /*b*/, float /*level*/) { }
    // right: digits 2 and 3, else 0 and 1.
    virtual void setDisplayNumber(bool /*right*/, int /*number*/) { }
    virtual void setDisplayLoopSize(bool /*right*/, float /*beats*/) { }
    virtual void setDisplayText(bool /*right*/, const std::string& /*text*/) { }
};
