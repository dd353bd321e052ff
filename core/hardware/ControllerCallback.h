#pragma once

#include <cstdint>

#include "vekit/base/JogEvent.h"

namespace ZO::PADO2 {

// A four-character property code, first character in the high byte ("BPwr").
constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24)
        | (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8)
        | static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// The listener of an accessory: the model adapter. Every call comes on the
// input thread of the accessory's session. The answers of the control events
// tell whether the event was handled; nothing reads them today.
class ControllerCallback {
public:
    virtual ~ControllerCallback() = default;

    virtual bool onButton(uint32_t /*index*/, bool /*pressed*/) { return false; }
    // value: 0..1 (0.5 in the detent of a centred control).
    virtual bool onAnalog(uint32_t /*index*/, float /*value*/) { return false; }
    // delta: detent steps since the previous event, positive clockwise.
    virtual bool onEncoder(uint32_t /*index*/, int /*delta*/) { return false; }
    virtual bool onJog(uint32_t /*index*/, JogEvent& /*event*/) { return false; }
    virtual void onPropertyChanged(uint32_t /*code*/, int /*value*/) { }
    // About every 5 ms while the session runs.
    virtual void onUITick() { }
    virtual void onDeviceEvent(bool /*connected*/) { }
    virtual void onFocusEvent(bool /*focused*/) { }
};

} // namespace ZO::PADO2
