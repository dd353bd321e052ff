#pragma once

#include <cstdint>

#include "core/effects/EffectSlot.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// What the screens are told of one effect slot of a deck's channel: its
// effect type (the effects pane's tab reads its name), on and held states,
// pad parameters, the channel's gain and whether it is the selected slot.
struct FxSlotState {
    uint32_t deckId = 0;
    int slot = 0;
    float gain = 1.0f;
    bool setByHardware = false;
    bool finalUpdate = false;
    bool selected = false;
};

zo::vekit::UIMessage fxSlotStateMessage(const FxSlotState& state, const EffectSlot& effect);

} // namespace zo::kesk
