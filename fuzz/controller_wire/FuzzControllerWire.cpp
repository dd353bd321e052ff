// What a connected controller sends, as the session hands it over: the
// bytes in reads of any size, to each model's accessory, in the current
// framing and (for the mixer) the older one. Every analog value stays in
// 0..1, the kept partial frame stays bounded and the listener only hears
// indexes the model has.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hardware/AccessoryLink.h"
#include "core/hardware/ControllerCallback.h"
#include "core/hardware/FennelAccessory.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "core/hardware/TactraTamsinAccessory.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"

using turnova_fuzz::check;

namespace {

class NullLink : public ZO::PADO2::AccessoryLink {
public:
    explicit NullLink(std::string revision)
        : m_revision(std::move(revision))
    {
    }
    void writeBytes(const uint8_t*, uint32_t length) override { check(length > 0 && length < 4096, "writes are sane"); }
    const std::string& firmwareRevision() const override { return m_revision; }

private:
    std::string m_revision;
};

class Checks : public ZO::PADO2::ControllerCallback {
public:
    explicit Checks(uint32_t maxIndex)
        : m_maxIndex(maxIndex)
    {
    }
    bool onButton(uint32_t index, bool) override
    {
        check(index < m_maxIndex, "button index in range");
        return true;
    }
    bool onAnalog(uint32_t index, float value) override
    {
        check(index < m_maxIndex, "analog index in range");
        check(value >= 0.0f && value <= 1.0f, "analog value within 0..1");
        return true;
    }
    bool onEncoder(uint32_t index, int delta) override
    {
        check(index < m_maxIndex, "encoder index in range");
        // The audio interface folds its 8-bit counters at +-64 by 128, so its
        // deltas reach +-127; the controllers' 4-bit ones stay within +-8.
        check(delta >= -127 && delta <= 127 && delta != 0, "encoder delta folded");
        return true;
    }
    bool onJog(uint32_t index, JogEvent& event) override
    {
        check(index < 2, "jog index in range");
        check(event.delta >= -512 && event.delta <= 512, "jog delta folded");
        return true;
    }

private:
    uint32_t m_maxIndex;
};

std::string frame(uint8_t type, const std::string& payload)
{
    size_t length = payload.size() + 1;
    std::string bytes = { '\x33', '\xC3', '\x00', static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
        static_cast<char>(type) };
    return bytes + payload;
}

std::string centredAnalogs(size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += std::string("\x00\x08", 2);
    return out;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    // First byte: model (low 2 bits), older framing (bit 2), read size (high bits).
    std::string twoDeck = std::string(20, '\x01') + centredAnalogs(23);
    std::string fourDeck = std::string(26, '\x02') + centredAnalogs(36);
    std::string mixer = centredAnalogs(14) + "\x1F";
    return {
        std::string("\x10", 1) + frame(0xD0, std::string(32, '\x10')) + frame(0x01, twoDeck) + frame(0x01, twoDeck),
        std::string("\x21", 1) + frame(0x01, fourDeck) + frame(0xD3, std::string(32, '\xFF')),
        std::string("\x32", 1) + frame(0x01, mixer) + std::string("\x33\xC3\x00\x00\x00\x01", 6) + frame(0x01, mixer),
        std::string("\x06", 1) + "\x33\xC3\x01" + mixer + "\x33\xC3\xD0" + std::string(32, '\x20'),
        std::string("\x03", 1) + frame(0x01, "\x05\x7F") + frame(0x01, "\x10\x01"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;

    std::unique_ptr<ZO::PADO2::Accessory> accessory;
    uint32_t maxIndex = 0;
    switch (control & 3) {
    case 0:
        accessory = std::make_unique<ZO::PADO2::Turnova::TactraOrrin::Accessory>();
        maxIndex = 53;
        break;
    case 1:
        accessory = std::make_unique<ZO::PADO2::Turnova::TactraBellac::Accessory>();
        maxIndex = 85;
        break;
    case 2:
        accessory = std::make_unique<ZO::PADO2::Turnova::TactraTamsin::Accessory>();
        maxIndex = 14;
        break;
    default:
        accessory = std::make_unique<ZO::PADO2::Turnova::Fennel::Accessory>();
        maxIndex = 2;
        break;
    }
    NullLink link((control & 4) != 0 ? "1.0.7" : "1.0.8");
    Checks checks(maxIndex);
    accessory->setSession(&link);
    accessory->setListener(&checks);
    accessory->start();

    // Reads of 1..16 bytes, or everything at once.
    size_t readSize = (control >> 4) == 0 ? size : (control >> 4);
    for (size_t at = 0; at < size; at += readSize)
        accessory->onData(data + at, std::min(readSize, size - at));
    accessory->sendLEDs(true);
    accessory->stop();
    return 0;
}
