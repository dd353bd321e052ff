/*
 * An accessory under test gets both of its neighbours from here: a link that stores what the
 * accessory writes, and a listener that turns its control events into text. The free functions
 * build the input bytes that a test feeds in, low byte first. A test then compares the stored
 * writes or lines with expected values, so the order of events is checked along with their
 * content.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/hardware/AccessoryLink.h"
#include "core/hardware/ControllerCallback.h"

namespace hardware_test {

// Keeps every write an accessory makes.
class RecordingLink : public ZO::PADO2::AccessoryLink {
public:
    explicit RecordingLink(std::string revision = "")
        : m_revision(std::move(revision))
    {
    }
    // The bytes are copied, so a record stays valid after the caller reuses its buffer.
    void writeBytes(const uint8_t* bytes, uint32_t length) override { writes.emplace_back(bytes, bytes + length); }
    const std::string& firmwareRevision() const override { return m_revision; }

    std::vector<std::vector<uint8_t>> writes;

private:
    std::string m_revision;
};

// Every control event as one line of text, in order.
class EventLog : public ZO::PADO2::ControllerCallback {
public:
    std::vector<std::string> events;
    bool onButton(uint32_t index, bool pressed) override
    {
        events.push_back("button " + std::to_string(index) + (pressed ? " down" : " up"));
        return true;
    }
    bool onAnalog(uint32_t index, float value) override
    {
        char line[64];
        // Four fixed decimals turn a reading into comparable text, such as "analog 3 0.5050".
        std::snprintf(line, sizeof(line), "analog %u %.4f", index, static_cast<double>(value));
        events.emplace_back(line);
        return true;
    }
    bool onEncoder(uint32_t index, int delta) override
    {
        events.push_back("encoder " + std::to_string(index) + " " + std::to_string(delta));
        return true;
    }
    bool onJog(uint32_t index, JogEvent& event) override
    {
        events.push_back("jog " + std::to_string(index) + " " + std::to_string(event.delta) + " t"
            + std::to_string(event.time) + (event.fastClock ? " fast" : ""));
        return true;
    }
    void onPropertyChanged(uint32_t code, int value) override
    {
        std::string text;
        // The first character sits in the top byte, so the shift runs down from 24. Trailing
        // spaces of a short code are kept.
        for (int shift = 24; shift >= 0; shift -= 8)
            text += static_cast<char>((code >> shift) & 0xFF);
        events.push_back("property " + text + " " + std::to_string(value));
    }
};

inline std::vector<uint8_t> frame(uint8_t type, const std::vector<uint8_t>& payload)
{
    // The length counts the type byte too: 300 payload bytes give 301, stored as 0x2D 0x01. A
    // payload above 65534 bytes would not fit the two length bytes.
    size_t length = payload.size() + 1;
    std::vector<uint8_t> bytes
        = { 0x33, 0xC3, 0x00, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), type };
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Gives the same bytes as frame() with an empty payload, where the length is 1.
inline std::vector<uint8_t> simpleCommand(uint8_t type)
{
    return { 0x33, 0xC3, 0x00, 0x01, 0x00, type };
}

// The vector is not grown, so at + 1 must already lie inside it.
inline void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Writes at to at + 3, which must exist beforehand.
inline void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace hardware_test
