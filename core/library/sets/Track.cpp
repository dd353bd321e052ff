/*
 * Copies effect slots in and out of a channel's fixed array, finds the first flagged one, and
 * hands the whole array to the snapshot file functions.
 */
#include "core/library/sets/Track.h"

#include "core/library/sets/EffectSnapshotFile.h"

namespace zo::kesk {

bool Track::getEffect(unsigned slot, EffectSlot& effect) const
{
    // On failure effect keeps whatever the caller had in it.
    if (slot >= kSlotCount) {
        return false;
    }
    effect = m_effects[slot];
    return true;
}

void Track::setEffect(const EffectSlot& effect)
{
    const auto slot = static_cast<unsigned>(effect.GetSlotIndex());
    if (slot < kSlotCount) {
        m_effects[slot] = effect;
    }
}

int32_t Track::firstActiveSlot() const
{
    // Slots 3 and 4 are not looked at: a flag set only on slot 3 still gives -1.
    for (int32_t slot = 0; slot < 3; ++slot) {
        if (m_effects[slot].GetFlag()) {
            return slot;
        }
    }
    return -1;
}

void Track::flushEffectStats()
{
    for (EffectSlot& slot : m_effects) {
        slot.FlushStats();
    }
}

bool Track::writeEffectSnapshot(const zo::vekit::String& path) const
{
    return writeEffectSnapshotFile(path, m_effects, kSlotCount);
}

bool Track::readEffectSnapshot(const zo::vekit::String& path, const std::set<int>& excluded)
{
    return readEffectSnapshotFile(path, m_effects, kSlotCount, &excluded);
}

} // namespace zo::kesk
