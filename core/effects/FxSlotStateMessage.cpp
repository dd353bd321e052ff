/*
 * Packs the state of one effect slot into a single UI message, joining what the caller supplies
 * with what the slot itself reports.
 */
#include "core/effects/FxSlotStateMessage.h"

#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

zo::vekit::UIMessage fxSlotStateMessage(const FxSlotState& state, const EffectSlot& effect)
{
    // Both arrays must hold at least three values. The pad's current values go out as X, Y and Z,
    // the locked ones under the hardware keys. The caller has to pass the effect that sits at
    // state.slot, since type, hold and on state are read from it.
    const float* parameters = effect.GetParameters();
    const float* locked = effect.GetLockedParameters();
    zo::vekit::UIMessage message(kUIMsgFxSlotState);
    message.set(UIKey::kDeckId, static_cast<int>(state.deckId));
    message.set(UIKey::kFxSlot, state.slot);
    message.set(UIKey::kVolume, state.gain);
    message.set(UIKey::kSetByHardware, state.setByHardware);
    message.set(UIKey::kFinalUpdate, state.finalUpdate);
    message.set(UIKey::kFxType, effect.GetType());
    message.set(UIKey::kXPos, parameters[0]);
    message.set(UIKey::kYPos, parameters[1]);
    message.set(UIKey::kZValue, parameters[2]);
    message.set(UIKey::kHardwareXValue, locked[0]);
    message.set(UIKey::kHardwareYValue, locked[1]);
    message.set(UIKey::kHardwareZValue, locked[2]);
    message.set(UIKey::kHold, effect.IsLocked());
    message.set(UIKey::kEnable, effect.IsOn());
    message.set(UIKey::kSelectFxSlot, state.selected);
    return message;
}

} // namespace zo::kesk
