#pragma once

#include <cstdint>
#include <set>

#include "core/effects/EffectSlot.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One mixer channel of the set: its gain with the hold state and its five
// effect slots (slot i at position i).
class Track {
public:
    static constexpr int kSlotCount = 5;
    // The deck id of the master channel.
    static constexpr int32_t kMasterDeckID = 0x10000000;

    explicit Track(int32_t deckID = -1)
        : m_deckID(deckID)
    {
    }

    // False for a slot above 4.
    bool getEffect(unsigned slot, EffectSlot& effect) const;
    // Into the slot named by the record's own slot index; ignored when that
    // index, taken as unsigned, is above 4 (so -1 too).
    void setEffect(const EffectSlot& effect);
    // The first of slots 0..2 whose session flag is set; -1 when none is.
    int32_t firstActiveSlot() const;
    void flushEffectStats();
    bool writeEffectSnapshot(const zo::vekit::String& path) const;
    // Sets only the effect types of the slots not excluded.
    bool readEffectSnapshot(const zo::vekit::String& path, const std::set<int>& excluded);

    float m_gain = 1.0f;
    uint8_t m_gainHold = 0;
    int32_t m_deckID;
    EffectSlot m_effects[kSlotCount];
    int32_t m_selectedSlot = -1;
    float m_heldGain = 1.0f;
    uint8_t m_flag = 0;
};

} // namespace zo::kesk
