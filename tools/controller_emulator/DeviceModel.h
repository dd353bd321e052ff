#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The device side of one controller model: its control state and how it
// encodes its input reports and reads the host's frames.
class DeviceModel {
public:
    enum class Kind { TwoDeck, FourDeck, Mixer, AudioInterface };

    // False for an unknown model name.
    static bool kindFromName(const std::string& name, Kind& out);

    DeviceModel(Kind kind, bool legacyFraming);

    Kind kind() const { return m_kind; }
    int calibrationBlocks() const;
    size_t ledCount() const;
    bool legacyFraming() const { return m_legacy; }

    // Control changes; false for an index out of range.
    bool setButton(size_t n, bool pressed);
    bool setAnalog(size_t n, uint16_t raw);
    bool turnEncoder(size_t n, int delta);
    bool turnJog(size_t n, int delta);
    void setStatusBits(uint8_t bits) { m_status = bits; }

    // A framed input report of the current state.
    std::vector<uint8_t> inputReport();
    // A framed calibration block n.
    std::vector<uint8_t> calibrationBlock(uint8_t n, const std::vector<uint8_t>& data) const;

private:
    std::vector<uint8_t> frame(uint8_t type, const std::vector<uint8_t>& payload) const;

    Kind m_kind;
    bool m_legacy;
    std::vector<bool> m_buttons;
    std::vector<uint16_t> m_analogs;
    std::vector<int> m_encoders;
    int m_jogs[2] = { 0, 0 };
    uint32_t m_jogTime = 0;
    uint8_t m_status = 0;
};
