#pragma once

#include <cstdint>

// What the connected hardware controller can do: the 32-bit feature word its
// mapping announces on connection (`kCmdSetControllerFeatures`, key 84) and a keylock
// override byte. A word of 0 means no controller with features is connected.
//
// Words of the maker's controllers: two-deck 0xBFDE, four-deck 0xFDFE,
// mixer 0x9005.
class ControllerFeatures {
public:
    // keylockOverride is cleared whenever a new word arrives.
    explicit ControllerFeatures(uint32_t bits = 0)
        : m_bits(bits)
    {
    }

    uint32_t getBits() const { return m_bits; }
    void setKeylockOverride(bool on) { m_keylockOverride = on ? 1 : 0; }

    bool hasMixerFxMode() const { return bit(0); }
    // The controller sets effects itself.
    bool hasFxControls() const { return bit(1); }
    // Filter knobs: a track load keeps the filter slot's stored values.
    bool hasFeatureBit2() const { return bit(2); }
    // Slot values shown on the controller come from the hardware parameters.
    bool hasFeatureBit3() const { return bit(3); }
    bool hasHotCueButtons() const { return bit(4); }
    // Eight pads per deck instead of four.
    bool hasEightHotCueButtons() const { return bit(5); }
    bool hasLoopSizeControl() const { return bit(6); }
    bool hasFeatureBit7() const { return bit(7); }
    bool hasChainedFx() const { return bit(8); }
    bool hasFeatureBit9() const { return bit(9); }
    bool hasKeylockControl() const { return bit(10) || m_keylockOverride == 1; }
    // On load the deck's track gain returns to unity.
    bool hasGainControl() const { return bit(11); }
    bool hasCrossfaderControl() const { return bit(12); }
    bool hasDriftControl() const { return bit(13); }
    bool hasFxSnapshot() const { return bit(14); }
    // A finished fader move that did not come from the hardware hands the
    // deck's gain back to the physical fader.
    bool hasFeatureBit15() const { return bit(15); }

private:
    bool bit(unsigned index) const { return ((m_bits >> index) & 1u) != 0; }

    uint32_t m_bits = 0;
    uint8_t m_keylockOverride = 0;
};
