#include "core/hardware/TactraBellacAccessory.h"

#include <iterator>

#include "core/hardware/ControllerCallback.h"

namespace ZO::PADO2::Turnova::TactraBellac {

namespace {
const Accessory::StatusBit kStatusBits[] = {
    { fourCharCode("BPwr"), 0 },
    { fourCharCode("FS  "), 2 },
    { fourCharCode("PhnA"), 5 },
    { fourCharCode("PhnB"), 6 },
};
}

Accessory::Accessory()
    : CalibratedAccessory({ 85, 36, 9, 2 },
        { 6, 14, { 28, 29, 30, 31, 32, 33, 34, 35, 11, 15, 19, 23, 10, 14, 18, 22, 9, 13, 17, 21, 8, 12, 16, 20, 7 },
            164, { 24, 25, 26, 27, 1, 2, 0 } },
        { 0, 1, 2, 24, 25, 26, 27 })
{
}

bool Accessory::onInputReport(const uint8_t* payload, size_t length)
{
    if (length != kInputReportBytes)
        return false;
    readJogs(payload, (payload[19] & 0x80) != 0);
    readButtons(payload + 8);
    readEncoders(payload + 20);
    readAnalogs(payload + 26);
    uint8_t before = m_statusByte;
    m_statusByte = payload[8];
    announceStatus(before, m_statusByte, kStatusBits, std::size(kStatusBits));
    return true;
}

bool Accessory::getProperty(uint32_t code, int& out) const
{
    for (const StatusBit& bit : kStatusBits) {
        if (bit.code == code) {
            out = (m_statusByte >> bit.bit) & 1;
            return true;
        }
    }
    return false;
}

} // namespace ZO::PADO2::Turnova::TactraBellac
