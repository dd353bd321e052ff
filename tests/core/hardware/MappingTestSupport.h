#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/hardware/OutputAdapter.h"
#include "core/session/ControlState.h"
#include "vekit/base/Command.h"
#include "vekit/base/UIMessage.h"

namespace hardware_test {

// A command as "id {key: value, ...}" with the keys in the order set.
inline std::string commandText(const Command& command)
{
    std::string text = std::to_string(command.getType()) + " {";
    bool first = true;
    for (int i = 0; i < Command::kParamCount; ++i) {
        const CommandParam& slot = command.getSlot(i);
        if (slot.key == 0)
            continue;
        char value[48];
        if (slot.type == kParamTypeFloat) {
            float f = 0.0f;
            command.getParam(slot.key, f);
            std::snprintf(value, sizeof(value), "%g", static_cast<double>(f));
        } else if (slot.type == kParamTypeBool) {
            bool b = false;
            command.getParam(slot.key, b);
            std::snprintf(value, sizeof(value), "%s", b ? "true" : "false");
        } else {
            std::snprintf(value, sizeof(value), "%d", static_cast<int>(slot.value));
        }
        text += std::string(first ? "" : ", ") + std::to_string(slot.key) + ": " + value;
        first = false;
    }
    return text + "}";
}

// Keeps every brightness step a mapping asks for, as "min N" or "max N".
class BrightnessOutput : public OutputAdapter {
public:
    std::vector<std::string> calls;
    void setMinBrightness(float x) override { calls.push_back("min " + std::to_string(static_cast<int>(x))); }
    void setMaxBrightness(float x) override { calls.push_back("max " + std::to_string(static_cast<int>(x))); }
};

// Keeps the last value of every LED and pad.
class LEDRecorder : public OutputAdapter {
public:
    std::map<int, float> leds;
    std::map<int, std::vector<float>> pads;
    void setLED(int index, float value) override { leds[index] = value; }
    void setLEDRGBLevel(int index, float r, float g, float b, float level) override
    {
        pads[index] = { r, g, b, level };
    }
};

// The session mirrors beat-grid editing from its UI message 211.
inline void setGridEditing(ControlState& state, int deck, bool on)
{
    zo::vekit::UIMessage message(211);
    message.setInt("deckid", deck);
    message.setInt("ivalue", on ? 1 : 0);
    state.handleUIMessage(message);
}

} // namespace hardware_test
