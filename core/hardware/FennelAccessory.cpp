#include "core/hardware/FennelAccessory.h"

#include "core/hardware/ControllerCallback.h"

namespace ZO::PADO2::Turnova::Fennel {

void Accessory::onStart()
{
    // The flag stays set for the life of the connection: there is no
    // calibration to finish.
    m_startingUp = true;
    sendSimpleCommand(kCommandStart);
}

void Accessory::resetState()
{
    ZO::PADO2::Accessory::resetState();
    for (int& value : m_encoders)
        value = kNoValue;
}

bool Accessory::onReport(uint8_t type, const uint8_t* payload, size_t length)
{
    if (type != kReportInput || length != kInputReportBytes)
        return false;
    for (size_t n = 0; n < kEncoderCount; ++n) {
        int value = payload[n];
        int old = m_encoders[n];
        m_encoders[n] = value;
        if (old == kNoValue)
            continue; // the first value after a start only primes the counter
        int delta = value - old;
        // An 8-bit counter: a step of more than half a turn went the other way.
        if (delta >= 64)
            delta -= 128;
        else if (delta < -64)
            delta += 128;
        if (delta != 0 && m_listener != nullptr)
            m_listener->onEncoder(static_cast<uint32_t>(n), delta);
    }
    return true;
}

} // namespace ZO::PADO2::Turnova::Fennel
