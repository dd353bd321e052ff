#include "core/hardware/TactraOrrinAccessory.h"

#include <iterator>

#include "core/hardware/ControllerCallback.h"

namespace ZO::PADO2::Turnova::TactraOrrin {

namespace {
const Accessory::StatusBit kStatusBits[] = { { fourCharCode("BPwr"), 0 } };
}

Accessory::Accessory()
    : CalibratedAccessory({ 53, 23, 7, 2 },
        { 4, 12, { 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 4, 5 }, 108, { 1, 2, 7, 8, 0 } },
        { 0, 1, 2, 5, 7, 8 })
{
}

bool Accessory::onInputReport(const uint8_t* payload, size_t length)
{
    if (length != kInputReportBytes)
        return false;
    readJogs(payload, (payload[15] & 0x80) != 0);
    readButtons(payload + 8);
    readEncoders(payload + 16);
    readAnalogs(payload + 20);
    uint8_t before = m_statusByte;
    m_statusByte = payload[12];
    announceStatus(before, m_statusByte, kStatusBits, std::size(kStatusBits));
    return true;
}

bool Accessory::getProperty(uint32_t code, int& out) const
{
    if (code == fourCharCode("BPwr")) {
        out = m_statusByte & 1;
        return true;
    }
    return false;
}

} // namespace ZO::PADO2::Turnova::TactraOrrin
