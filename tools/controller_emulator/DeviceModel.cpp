/*
 * Keeps the state of one emulated controller and turns it into the byte frames a host reads. One
 * layout row per kind gives the control counts and byte offsets: the constructor sizes the control
 * arrays from it, and inputReport packs the state by it. Input reports and calibration blocks both
 * leave through frame, which adds the header. Building a controller's input report also advances
 * the jog clock, so two reports of unchanged controls can differ.
 */
#include "DeviceModel.h"

namespace {

// Offsets count payload bytes without the frame header, while buttons take one bit each. In the
// two-deck row 53 buttons fill bytes 8 to 14, 7 encoders fill 4 bytes from 16, and 23 analogs take
// 46 bytes from 20, ending at the payload size of 66.
struct Layout {
    size_t payload, buttons, analogs, encoders, jogs;
    size_t buttonAt, encoderAt, analogAt, clockAt;
    int blocks;
    size_t leds;
};

const Layout& layoutOf(DeviceModel::Kind kind)
{
    static const Layout kTwoDeck { 66, 53, 23, 7, 2, 8, 16, 20, 15, 4, 69 };
    static const Layout kFourDeck { 98, 85, 36, 9, 2, 8, 20, 26, 19, 6, 174 };
    static const Layout kMixer { 29, 5, 14, 0, 0, 28, 0, 0, 0, 3, 21 };
    static const Layout kAudio { 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0 };
    switch (kind) {
    case DeviceModel::Kind::TwoDeck:
        return kTwoDeck;
    case DeviceModel::Kind::FourDeck:
        return kFourDeck;
    case DeviceModel::Kind::Mixer:
        return kMixer;
    default:
        return kAudio;
    }
}

} // namespace

bool DeviceModel::kindFromName(const std::string& name, Kind& out)
{
    if (name == "two-deck")
        out = Kind::TwoDeck;
    else if (name == "four-deck")
        out = Kind::FourDeck;
    else if (name == "mixer")
        out = Kind::Mixer;
    else if (name == "audio-interface")
        out = Kind::AudioInterface;
    else
        return false;
    return true;
}

DeviceModel::DeviceModel(Kind kind, bool legacyFraming)
    : m_kind(kind)
    , m_legacy(legacyFraming && kind == Kind::Mixer)
{
    const Layout& layout = layoutOf(kind);
    m_buttons.assign(layout.buttons, false);
    m_analogs.assign(layout.analogs, 2048);
    m_encoders.assign(layout.encoders, 0);
}

int DeviceModel::calibrationBlocks() const
{
    return layoutOf(m_kind).blocks;
}
size_t DeviceModel::ledCount() const
{
    return layoutOf(m_kind).leds;
}

bool DeviceModel::setButton(size_t n, bool pressed)
{
    if (n >= m_buttons.size())
        return false;
    m_buttons[n] = pressed;
    return true;
}

bool DeviceModel::setAnalog(size_t n, uint16_t raw)
{
    if (n >= m_analogs.size())
        return false;
    m_analogs[n] = raw;
    return true;
}

bool DeviceModel::turnEncoder(size_t n, int delta)
{
    if (n >= m_encoders.size())
        return false;
    // 4-bit counters on the controllers, 7-bit ones on the audio interface.
    int modulus = m_kind == Kind::AudioInterface ? 128 : 16;
    // The second modulus lifts a negative remainder back into range: from 0, a delta of -1 gives
    // 15 on a controller and 127 on the audio interface.
    m_encoders[n] = ((m_encoders[n] + delta) % modulus + modulus) % modulus;
    return true;
}

bool DeviceModel::turnJog(size_t n, int delta)
{
    if (n >= layoutOf(m_kind).jogs)
        return false;
    m_jogs[n] = ((m_jogs[n] + delta) % 1024 + 1024) % 1024;
    return true;
}

std::vector<uint8_t> DeviceModel::inputReport()
{
    const Layout& layout = layoutOf(m_kind);
    std::vector<uint8_t> payload(layout.payload, 0);
    if (m_kind == Kind::AudioInterface) {
        payload[0] = static_cast<uint8_t>(m_encoders[0]);
        payload[1] = static_cast<uint8_t>(m_encoders[1]);
        return frame(0x01, payload);
    }
    m_jogTime = (m_jogTime + 100) & 0x3FFFFF;
    for (size_t n = 0; n < layout.jogs; ++n) {
        // The position needs 10 bits and the clock 22, so they share one 32-bit word, sent low
        // byte first: position 5 at time 100 gives 5 + 102400 = 102405.
        uint32_t word = static_cast<uint32_t>(m_jogs[n]) | (m_jogTime << 10);
        for (int i = 0; i < 4; ++i)
            payload[4 * n + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
    }
    for (size_t n = 0; n < m_buttons.size(); ++n) {
        if (m_buttons[n])
            payload[layout.buttonAt + n / 8] |= static_cast<uint8_t>(1u << (n % 8));
    }
    // The status bits share their byte with buttons (two-deck byte 12, four-deck byte 8).
    if (m_kind == Kind::TwoDeck)
        payload[12] |= m_status;
    else if (m_kind == Kind::FourDeck)
        payload[8] |= m_status;
    // Two encoders share a byte, the even one in the low half, so their counters must stay below
    // 16 here.
    for (size_t n = 0; n < m_encoders.size(); ++n)
        payload[layout.encoderAt + n / 2] |= static_cast<uint8_t>(m_encoders[n] << (n % 2 == 0 ? 0 : 4));
    for (size_t n = 0; n < m_analogs.size(); ++n) {
        payload[layout.analogAt + 2 * n] = static_cast<uint8_t>(m_analogs[n] & 0xFF);
        payload[layout.analogAt + 2 * n + 1] = static_cast<uint8_t>(m_analogs[n] >> 8);
    }
    return frame(0x01, payload);
}

std::vector<uint8_t> DeviceModel::calibrationBlock(uint8_t n, const std::vector<uint8_t>& data) const
{
    std::vector<uint8_t> block(32, 0xFF);
    // Where the data runs out the 0xFF stays: with 40 bytes, block 1 holds bytes 32 to 39 and then
    // 24 bytes of filler.
    for (size_t i = 0; i < 32 && 32 * n + i < data.size(); ++i)
        block[i] = data[32 * n + i];
    return frame(static_cast<uint8_t>(0xD0 + n), block);
}

std::vector<uint8_t> DeviceModel::frame(uint8_t type, const std::vector<uint8_t>& payload) const
{
    std::vector<uint8_t> bytes;
    if (m_legacy) {
        bytes = { 0x33, 0xC3, type };
    } else {
        // The length counts the type byte too, so a 66-byte payload is announced as 67 and the
        // whole frame takes 72 bytes.
        size_t length = payload.size() + 1;
        bytes = { 0x33, 0xC3, 0x00, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), type };
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}
