#pragma once

#include "core/hardware/ControllerCallback.h"
#include "core/hardware/OutputAdapter.h"
#include "core/hardware/TamsinMapping.h"

namespace ZO::PADO2 {
class Accessory;
}

// The mixer controller's adapter: hears its buttons and knobs and ticks on
// the session's input thread and writes its LEDs as percentages.
class TamsinInOut : public OutputAdapter, public ZO::PADO2::ControllerCallback {
public:
    explicit TamsinInOut(ZO::PADO2::Accessory* accessory, ControlBridge& bridge = ControlBridge::instance());

    // v 0..1 as a percentage of the accessory's brightness.
    void setLED(int index, float value) override;

    bool onButton(uint32_t index, bool pressed) override { return m_mapping.onButton(index, pressed); }
    bool onAnalog(uint32_t index, float value) override { return m_mapping.onAnalog(index, value); }
    void onUITick() override;

    TamsinMapping& mapping() { return m_mapping; }

private:
    int m_ticks = 0;
    TamsinMapping m_mapping;
    ZO::PADO2::Accessory* m_accessory;
};
