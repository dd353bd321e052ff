#pragma once

#include <utility>

#include "core/hardware/Accessory.h"
#include "core/hardware/CommandSenders.h"
#include "core/hardware/ControllerCallback.h"
#include "core/hardware/OutputAdapterPADO.h"
#include "vekit/base/Logger.h"

// The adapter of a deck controller with jog wheels: hears the accessory's
// controls and ticks on the session's input thread, hands them to its
// mapping (BellacMapping, OrrinMapping), and sends the LED report at most
// every second tick, a full one every kForcedReportTicks ticks. The
// controllers differ only in how often the mapping computes the LED values.
template <typename MappingType>
class JogControllerInOut : public OutputAdapterPADO, public ZO::PADO2::ControllerCallback {
public:
    static constexpr float kMaxBrightness = 1.0f;
    static constexpr float kMinBrightness = 0.05f;
    // Ticks between two forced full LED reports.
    static constexpr int kForcedReportTicks = 60;

    enum class LedValues {
        EveryTick, // the mapping computes them every tick
        ReportTicks, // only on the ticks that send a report
    };

    bool onButton(uint32_t index, bool pressed) override { return m_mapping.onButton(index, pressed); }
    bool onAnalog(uint32_t index, float value) override { return m_mapping.onAnalog(index, value); }
    bool onEncoder(uint32_t index, int delta) override { return m_mapping.onEncoder(index, delta); }
    // Wheel 0 drives deck A, wheel 1 deck B.
    bool onJog(uint32_t index, JogEvent& event) override
    {
        ZO::PADO2::sendJogEvent(m_bridge, static_cast<int>(index), event);
        return true;
    }
    void onUITick() override
    {
        m_mapping.updateFromControlState();
        if (m_ledValues == LedValues::EveryTick)
            m_mapping.updateLEDs();
        // The first tick sends a report, then every second one.
        if (m_ticks % 2 != 0) {
            ++m_ticks;
            return;
        }
        if (m_ledValues == LedValues::ReportTicks)
            m_mapping.updateLEDs();
        bool force = false;
        if (m_ticks >= kForcedReportTicks) {
            m_ticks = 0;
            force = true;
        } else {
            force = takeBrightnessChanged();
        }
        if (m_accessory != nullptr)
            m_accessory->sendLEDs(force);
        ++m_ticks;
    }
    void onDeviceEvent(bool connected) override
    {
        zo::logger::Logger::instance().logf(connected ? "onDeviceEvent(true)\n" : "onDeviceEvent(false)\n");
    }
    void onFocusEvent(bool focused) override
    {
        zo::logger::Logger::instance().logf(focused ? "onFocusEvent(true)\n" : "onFocusEvent(false)\n");
    }

    MappingType& mapping() { return m_mapping; }

protected:
    JogControllerInOut(
        ZO::PADO2::Accessory* accessory, ControlBridge& bridge, typename MappingType::Clock clock, LedValues ledValues)
        : OutputAdapterPADO(accessory, kMaxBrightness, kMinBrightness)
        , m_mapping(*this, bridge, std::move(clock))
        , m_accessory(accessory)
        , m_bridge(bridge)
        , m_ledValues(ledValues)
    {
    }

private:
    int m_ticks = 0;
    MappingType m_mapping;
    ZO::PADO2::Accessory* m_accessory;
    ControlBridge& m_bridge;
    LedValues m_ledValues;
};
