#pragma once

#include <cstdint>
#include <optional>

// The FX slot buttons of a controller's two deck sides. A press toggles the
// slot; a press with shift held makes the button momentary, so that its
// release puts the slot back to its state at the press.
class FxSlotButtons {
public:
    // The slot's state to send for this press or release (slotOn: its
    // state now), or nothing for the release of a plain press.
    std::optional<bool> onButton(unsigned deck, unsigned slot, bool pressed, bool slotOn, bool shift)
    {
        const uint8_t bit = static_cast<uint8_t>(1u << slot);
        if (pressed) {
            if (shift) {
                m_shiftHeld[deck] |= bit;
                m_stateAtPress[deck]
                    = static_cast<uint8_t>(slotOn ? (m_stateAtPress[deck] | bit) : (m_stateAtPress[deck] & ~bit));
            }
            return !slotOn;
        }
        if ((m_shiftHeld[deck] & bit) == 0)
            return std::nullopt;
        m_shiftHeld[deck] = static_cast<uint8_t>(m_shiftHeld[deck] & ~bit);
        return (m_stateAtPress[deck] & bit) != 0;
    }

private:
    // Per deck, bit s: slot s was pressed with shift, and its state then.
    uint8_t m_shiftHeld[2] = { 0, 0 };
    uint8_t m_stateAtPress[2] = { 0, 0 };
};
