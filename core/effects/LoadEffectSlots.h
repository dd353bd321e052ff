#pragma once

#include <cstdint>

#include "core/effects/EffectSlot.h"

namespace zo::kesk {

// The effect slots of a deck's channel as a track load first assigns them:
// three selectable effects (delay, flanger, gater) off, the equaliser on and
// flat, the filter off and centred. The session gives a channel these on its
// first load; whatever pictures a deck with a loaded track shows the same.
struct LoadEffectSlots {
    static constexpr int kSelectableCount = 3;
    static constexpr int32_t kSelectableTypes[kSelectableCount] = { 22, 23, 5 }; // Delay, Flanger, Gater
    static constexpr int kEqualiserSlot = 3;
    static constexpr int32_t kEqualiserType = 18;
    static constexpr int kFilterSlot = 4;
    static constexpr int32_t kFilterType = 25;
    static constexpr float kCentre = 0.5f;

    // The slot at index (0 to 4) as a first load assigns it with no
    // controller connected: a new id, the slot's type and its default pad.
    static EffectSlot firstAssigned(int index);
};

} // namespace zo::kesk
