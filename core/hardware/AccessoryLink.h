#pragma once

#include <cstdint>
#include <string>

namespace ZO::PADO2 {

// What an accessory needs of the session that carries its bytes: a way to
// write, and the device's firmware revision.
class AccessoryLink {
public:
    virtual ~AccessoryLink() = default;
    // Any thread; the bytes go out whole and in order, or are dropped.
    virtual void writeBytes(const uint8_t* bytes, uint32_t length) = 0;
    // "" when the device gave none.
    virtual const std::string& firmwareRevision() const = 0;
};

} // namespace ZO::PADO2
