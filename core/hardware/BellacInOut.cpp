/*
 * Ties the controller's mapping to its accessory. Each UI tick refreshes the mapping from the
 * control state and then recomputes the LED values; ticks with an even count also send them. That
 * report is forced once m_ticks reaches kForcedReportTicks, and otherwise when the brightness has
 * changed.
 */
#include "core/hardware/BellacInOut.h"

#include "core/hardware/Accessory.h"
#include "core/hardware/CommandSenders.h"
#include "vekit/base/Logger.h"

BellacInOut::BellacInOut(ZO::PADO2::Accessory* accessory, ControlBridge& bridge, BellacMapping::Clock clock)
    : OutputAdapterPADO(accessory, kMaxBrightness, kMinBrightness)
    , m_mapping(*this, bridge, std::move(clock))
    , m_accessory(accessory)
    , m_bridge(bridge)
{
}

bool BellacInOut::onJog(uint32_t index, JogEvent& event)
{
    ZO::PADO2::sendJogEvent(m_bridge, static_cast<int>(index), event);
    return true;
}

void BellacInOut::onUITick()
{
    // LED values every tick; the report at most every second tick.
    m_mapping.updateFromControlState();
    m_mapping.updateLEDs();
    if (m_ticks % 2 != 0) {
        ++m_ticks;
        return;
    }
    bool force = false;
    if (m_ticks >= kForcedReportTicks) {
        // The increment at the end turns this into 1, so the tick after a forced report is skipped
        // like the one after a normal report.
        m_ticks = 0;
        force = true;
    } else {
        force = takeBrightnessChanged();
    }
    if (m_accessory != nullptr)
        m_accessory->sendLEDs(force);
    ++m_ticks;
}

void BellacInOut::onDeviceEvent(bool connected)
{
    zo::logger::Logger::instance().logf(connected ? "onDeviceEvent(true)" : "onDeviceEvent(false)");
}

void BellacInOut::onFocusEvent(bool focused)
{
    zo::logger::Logger::instance().logf(focused ? "onFocusEvent(true)" : "onFocusEvent(false)");
}
