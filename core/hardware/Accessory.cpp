/*
 * Turns a device's input reports into control events and frames the simple commands sent back to
 * it. Incoming bytes go through the decoder, which hands each frame to the model's onReport; the
 * model then uses the read functions here. Each of these compares a field with the stored state,
 * stores the new value and tells the listener only about changes. That stored state is valid for
 * one connection, so start and stop both reset it. Outgoing bytes pass through writeBytes to the
 * session.
 */
#include "core/hardware/Accessory.h"

#include <algorithm>
#include <cstdio>

#include "core/hardware/AccessoryLink.h"
#include "core/hardware/ControllerCallback.h"

namespace ZO::PADO2 {

namespace {
// Lies outside the ranges of encoders (0 to 15) and jogs (0 to 1023), so it can't be mistaken for
// a reading.
constexpr int32_t kNoValue = -999;

uint16_t word16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
uint32_t word32(const uint8_t* bytes)
{
    // Each byte is widened before its shift, because a top byte of 0x80 or more would not fit a
    // signed int once shifted by 24.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
        | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
} // namespace

Accessory::Accessory(const ControlCounts& counts)
    : Interfaces::LEDs(counts.leds)
    , m_buttons(counts.buttons, false)
    , m_encoders(counts.encoders, kNoValue)
    , m_analogs(counts.analogs)
    , m_jogs(counts.jogs, kNoValue)
{
}

void Accessory::start()
{
    resetState();
    onStart();
    if (m_listener != nullptr) {
        m_listener->onDeviceEvent(true);
        m_listener->onFocusEvent(true);
    }
}

void Accessory::stop()
{
    if (m_listener != nullptr) {
        m_listener->onFocusEvent(false);
        m_listener->onDeviceEvent(false);
    }
    resetState();
}

// Resets silently: a button held at this point raises no release event, and if it is still down in
// the next report it counts as a new press. The brightness values are kept.
void Accessory::resetState()
{
    m_decoder.reset();
    std::fill(m_buttons.begin(), m_buttons.end(), false);
    std::fill(m_encoders.begin(), m_encoders.end(), kNoValue);
    std::fill(m_jogs.begin(), m_jogs.end(), kNoValue);
    for (PotiData& analog : m_analogs)
        analog.reset();
}

void Accessory::readButtons(const uint8_t* bytes)
{
    for (size_t n = 0; n < m_buttons.size(); ++n) {
        // Button 10, for example, is bit 2 of bytes[1]. The number of bytes read follows from the
        // button count, so the caller must supply enough.
        bool pressed = ((bytes[n / 8] >> (n % 8)) & 1) != 0;
        if (pressed == m_buttons[n])
            continue;
        m_buttons[n] = pressed;
        if (m_listener != nullptr)
            m_listener->onButton(static_cast<uint32_t>(n), pressed);
    }
}

void Accessory::readEncoders(const uint8_t* bytes)
{
    for (size_t n = 0; n < m_encoders.size(); ++n) {
        int32_t value = (n % 2 == 0) ? (bytes[n / 2] & 0x0F) : (bytes[n / 2] >> 4);
        int32_t old = m_encoders[n];
        if (value == old)
            continue;
        m_encoders[n] = value;
        if (old == kNoValue)
            continue; // the first value after a start only primes
        // Takes the shorter way round: from 15 to 1 the difference is -14, which becomes +2.
        int32_t delta = value - old;
        // 16 positions a turn: a step of 8 counts as +8 either way.
        if (delta > 7)
            delta -= 16;
        if (delta < -7)
            delta += 16;
        if (m_listener != nullptr)
            m_listener->onEncoder(static_cast<uint32_t>(n), delta);
    }
}

void Accessory::readJogs(const uint8_t* bytes, bool fastClock)
{
    for (size_t n = 0; n < m_jogs.size(); ++n) {
        uint32_t word = word32(bytes + 4 * n);
        int32_t position = static_cast<int32_t>(word & 0x3FF);
        int32_t old = m_jogs[n];
        if (position == old)
            continue;
        m_jogs[n] = position;
        if (old == kNoValue)
            continue;
        // 1024 positions a turn.
        int32_t delta = position - old;
        // Crossing zero works the same way: from 1020 to 4 the difference is -1016, which becomes
        // +8. A jump of exactly 512 keeps its sign.
        if (delta > 512)
            delta -= 1024;
        if (delta < -512)
            delta += 1024;
        if (m_listener != nullptr) {
            JogEvent event;
            event.position = static_cast<int32_t>(n);
            event.time = static_cast<int32_t>(word >> 10);
            event.delta = delta;
            event.fastClock = fastClock;
            m_listener->onJog(static_cast<uint32_t>(n), event);
        }
    }
}

void Accessory::readAnalogs(const uint8_t* bytes)
{
    for (size_t n = 0; n < m_analogs.size(); ++n) {
        int32_t raw = word16(bytes + 2 * n);
        PotiData& analog = m_analogs[n];
        if (raw == analog.lastValue)
            continue;
        // The update comes first in the condition so that the stored value keeps up even when
        // nobody listens.
        if (analog.update(raw) && m_listener != nullptr)
            m_listener->onAnalog(static_cast<uint32_t>(n), analog.value);
    }
}

// The payload must cover every field of the layout, as the readers take no length. Jogs have no
// offset because their words open the payload.
void Accessory::readDeckReport(
    const uint8_t* payload, const DeckReportLayout& layout, uint8_t& statusByte, const StatusBit* bits, size_t bitCount)
{
    readJogs(payload, (payload[layout.clockAt] & 0x80) != 0);
    readButtons(payload + layout.buttonAt);
    readEncoders(payload + layout.encoderAt);
    readAnalogs(payload + layout.analogAt);
    uint8_t before = statusByte;
    // The new byte is stored before the announcements, so a listener that asks for the state in
    // its callback finds the current one.
    statusByte = payload[layout.statusAt];
    announceStatus(before, statusByte, bits, bitCount);
}

void Accessory::announceStatus(uint8_t before, uint8_t after, const StatusBit* bits, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        int was = (before >> bits[i].bit) & 1;
        int now = (after >> bits[i].bit) & 1;
        if (was != now && m_listener != nullptr)
            m_listener->onPropertyChanged(bits[i].code, now);
    }
}

bool Accessory::onData(const uint8_t* bytes, size_t length)
{
    return m_decoder.feed(bytes, length,
        [this](uint8_t type, const uint8_t* payload, size_t size) { return onReport(type, payload, size); });
}

bool Accessory::getProperty(uint32_t code, int& out) const
{
    if (code == fourCharCode("LED1")) {
        out = static_cast<int>(m_brightnessHigh);
        return true;
    }
    if (code == fourCharCode("LED0")) {
        out = static_cast<int>(m_brightnessLow);
        return true;
    }
    return false;
}

// Returns false only for an unknown code. Out-of-range values are clamped, so 150 is stored as 100
// and -5 as 0, and an unchanged value sends nothing. Without a session or during start-up the
// value is just stored.
bool Accessory::setProperty(uint32_t code, int value)
{
    uint32_t* field = code == fourCharCode("LED1") ? &m_brightnessHigh
        : code == fourCharCode("LED0")             ? &m_brightnessLow
                                                   : nullptr;
    if (field == nullptr)
        return false;
    uint32_t clamped = static_cast<uint32_t>(std::clamp(value, 0, 100));
    if (clamped == *field)
        return true;
    *field = clamped;
    if (m_session != nullptr && !m_startingUp)
        sendLEDs(true);
    return true;
}

bool Accessory::onReport(uint8_t, const uint8_t*, size_t)
{
    return false;
}

void Accessory::writeBytes(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length == 0 || m_session == nullptr)
        return;
    m_session->writeBytes(bytes, static_cast<uint32_t>(length));
}

void Accessory::sendSimpleCommand(uint8_t type)
{
    const uint8_t frame[6] = { 0x33, 0xC3, 0x00, 0x01, 0x00, type };
    writeBytes(frame, sizeof(frame));
}

void Accessory::requestCalibrationBlock(uint8_t n)
{
    // Block 3 is requested as 0xD3. The block number has to stay within 0 to 15, since higher bits
    // would merge with the 0xD0 base.
    m_lastCalibrationRequest = static_cast<uint8_t>(kReportCalibrationFirst | n);
    sendSimpleCommand(m_lastCalibrationRequest);
}

bool Accessory::readFirmwarePatch(int& out) const
{
    if (m_session == nullptr || m_session->firmwareRevision().empty())
        return false;
    int major = 0;
    int minor = 0;
    int patch = 0;
    // "1.4.27" yields 27, while "1.4" fills only two numbers and fails, leaving out untouched.
    // Text after the third number is ignored.
    if (std::sscanf(m_session->firmwareRevision().c_str(), "%d.%d.%d", &major, &minor, &patch) != 3)
        return false;
    out = patch;
    return true;
}

} // namespace ZO::PADO2
