#include "core/hardware/TamsinInOut.h"

#include "core/hardware/Accessory.h"

TamsinInOut::TamsinInOut(ZO::PADO2::Accessory* accessory, ControlBridge& bridge)
    : m_mapping(*this, bridge)
    , m_accessory(accessory)
{
}

void TamsinInOut::setLED(int index, float value)
{
    if (m_accessory != nullptr && index >= 0)
        m_accessory->setLEDPercent(static_cast<uint32_t>(index), value);
}

void TamsinInOut::onUITick()
{
    m_mapping.updateFromControlState();
    m_mapping.updateLEDs();
    // The first report on the third tick, then at most every second tick.
    if (m_ticks < 2) {
        ++m_ticks;
        return;
    }
    if (m_accessory != nullptr)
        m_accessory->sendLEDs(false);
    m_ticks = 1;
}
