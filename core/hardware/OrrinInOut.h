#pragma once

#include "core/hardware/ControllerCallback.h"
#include "core/hardware/LEDs.h"
#include "core/hardware/OrrinMapping.h"
#include "core/hardware/OutputAdapterPADO.h"

namespace ZO::PADO2 {
class Accessory;
}

// The two-deck controller's adapter: hears the accessory's controls and
// ticks on the session's input thread, hands them to its mapping, and
// lights the LEDs on its schedule.
class OrrinInOut : public OutputAdapterPADO, public ZO::PADO2::ControllerCallback {
public:
    static constexpr float kMaxBrightness = 1.0f;
    static constexpr float kMinBrightness = 0.05f;
    // Ticks between two forced full LED reports.
    static constexpr int kForcedReportTicks = 60;

    explicit OrrinInOut(ZO::PADO2::Accessory* accessory, ControlBridge& bridge = ControlBridge::instance(),
        OrrinMapping::Clock clock = OrrinMapping::Clock());

    bool onButton(uint32_t index, bool pressed) override { return m_mapping.onButton(index, pressed); }
    bool onAnalog(uint32_t index, float value) override { return m_mapping.onAnalog(index, value); }
    bool onEncoder(uint32_t index, int delta) override { return m_mapping.onEncoder(index, delta); }
    bool onJog(uint32_t index, JogEvent& event) override;
    void onUITick() override;
    void onDeviceEvent(bool connected) override;
    void onFocusEvent(bool focused) override;

    OrrinMapping& mapping() { return m_mapping; }

private:
    int m_ticks = 0;
    OrrinMapping m_mapping;
    ZO::PADO2::Interfaces::LEDs* m_leds;
    ControlBridge& m_bridge;
};
