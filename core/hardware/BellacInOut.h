#pragma once

#include "core/hardware/BellacMapping.h"
#include "core/hardware/ControllerCallback.h"
#include "core/hardware/OutputAdapterPADO.h"

namespace ZO::PADO2 {
class Accessory;
}

// The four-deck controller's adapter: hears the accessory's controls and
// ticks on the session's input thread, hands them to its mapping, and
// sends the LED report on its schedule.
class BellacInOut : public OutputAdapterPADO, public ZO::PADO2::ControllerCallback {
public:
    static constexpr float kMaxBrightness = 1.0f;
    static constexpr float kMinBrightness = 0.05f;
    // Ticks between two forced full LED reports.
    static constexpr int kForcedReportTicks = 60;

    explicit BellacInOut(ZO::PADO2::Accessory* accessory, ControlBridge& bridge = ControlBridge::instance(),
        BellacMapping::Clock clock = BellacMapping::Clock());

    bool onButton(uint32_t index, bool pressed) override { return m_mapping.onButton(index, pressed); }
    bool onAnalog(uint32_t index, float value) override { return m_mapping.onAnalog(index, value); }
    bool onEncoder(uint32_t index, int delta) override { return m_mapping.onEncoder(index, delta); }
    // Wheel 0 drives deck A, wheel 1 deck B.
    bool onJog(uint32_t index, JogEvent& event) override;
    void onUITick() override;
    void onDeviceEvent(bool connected) override;
    void onFocusEvent(bool focused) override;

    BellacMapping& mapping() { return m_mapping; }

private:
    int m_ticks = 0;
    BellacMapping m_mapping;
    ZO::PADO2::Accessory* m_accessory;
    ControlBridge& m_bridge;
};
