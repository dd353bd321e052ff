/*
 * Runs the adapter's periodic work: each UI tick refreshes the mapping from the session's state,
 * and every second one also computes the LEDs and hands them to the device. Jog events go straight
 * to the bridge, past the mapping's handlers.
 */
#include "core/hardware/OrrinInOut.h"

#include "core/hardware/Accessory.h"
#include "core/hardware/CommandSenders.h"
#include "vekit/base/Logger.h"

OrrinInOut::OrrinInOut(ZO::PADO2::Accessory* accessory, ControlBridge& bridge, OrrinMapping::Clock clock)
    : OutputAdapterPADO(accessory, kMaxBrightness, kMinBrightness)
    , m_mapping(*this, bridge, std::move(clock))
    , m_leds(accessory)
    , m_bridge(bridge)
{
}

bool OrrinInOut::onJog(uint32_t index, JogEvent& event)
{
    ZO::PADO2::sendJogEvent(m_bridge, static_cast<int>(index), event);
    return true;
}

void OrrinInOut::onUITick()
{
    m_mapping.updateFromControlState();
    // LED values every second tick, the first included.
    if (m_ticks % 2 != 0) {
        ++m_ticks;
        return;
    }
    m_mapping.updateLEDs();
    bool force = false;
    if (m_ticks >= kForcedReportTicks) {
        // The increment at the end makes this 1, so the next tick is skipped and the
        // every-second-tick rhythm holds.
        m_ticks = 0;
        force = true;
    } else {
        force = takeBrightnessChanged();
    }
    if (m_leds != nullptr)
        m_leds->sendLEDs(force);
    ++m_ticks;
}

void OrrinInOut::onDeviceEvent(bool connected)
{
    zo::logger::Logger::instance().logf(connected ? "onDeviceEvent(true)" : "onDeviceEvent(false)");
}

void OrrinInOut::onFocusEvent(bool focused)
{
    zo::logger::Logger::instance().logf(focused ? "onFocusEvent(true)" : "onFocusEvent(false)");
}
