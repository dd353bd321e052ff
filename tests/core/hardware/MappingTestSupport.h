#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/hardware/OutputAdapter.h"
#include "core/session/ControlState.h"
#include "vekit/base/Command.h"
#include "vekit/base/ControlBridge.h"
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

// The commands waiting in the bridge, taken out, as text.
inline std::vector<std::string> sentCommands(ControlBridge& bridge)
{
    std::vector<std::string> out;
    Command command;
    while (bridge.popCommand(command))
        out.push_back(commandText(command));
    return out;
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

// The session mirrors beat-grid editing from `kUIMsgGridEditFlag`.
inline void setGridEditing(ControlState& state, int deck, bool on)
{
    zo::vekit::UIMessage message(211);
    message.setInt("deckid", deck);
    message.setInt("ivalue", on ? 1 : 0);
    state.handleUIMessage(message);
}

// A model's mapping (BellacMapping, OrrinMapping) over its own bridge, whose
// published controller state the test sets, with the clock at `now` seconds
// and the output the test reads.
template <typename MappingType, typename Output> struct MappingFixture {
    ControlBridge bridge;
    Output output;
    double now; // seconds
    ControlState published;
    MappingType mapping { output, bridge, [this] { return now; } };

    explicit MappingFixture(double start)
        : now(start)
    {
        bridge.setStateListener([this](ControlState& state) { state = published; });
    }
    // The commands sent since the last call, as text.
    std::vector<std::string> sent() { return sentCommands(bridge); }
    void press(uint32_t button) { mapping.onButton(button, true); }
    void release(uint32_t button) { mapping.onButton(button, false); }
    // One input-thread tick without the adapter: the state copy and the LED values.
    void tick()
    {
        mapping.updateFromControlState();
        mapping.updateLEDs();
    }
};

} // namespace hardware_test
