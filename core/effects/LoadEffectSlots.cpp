/*
 * Builds the default effect slot for a given position, choosing type and start values by index.
 */
#include "core/effects/LoadEffectSlots.h"

namespace zo::kesk {

EffectSlot LoadEffectSlots::firstAssigned(int index)
{
    EffectSlot slot; // takes a new id
    slot.SetSlotIndex(index);
    slot.SetFlag(false);
    if (index == kEqualiserSlot) {
        slot.SetType(kEqualiserType);
        slot.Set(true, true, kCentre, kCentre, kCentre);
    } else if (index == kFilterSlot) {
        slot.SetType(kFilterType);
        slot.Set(false, false, kCentre, kCentre, 0.0f);
    } else if (index >= 0 && index < kSelectableCount) {
        // Selectable slots get only their type here; on state and pad stay as EffectSlot
        // constructs them.
        slot.SetType(kSelectableTypes[index]);
    }
    return slot;
}

} // namespace zo::kesk
