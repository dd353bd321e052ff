// The effect slots a deck starts with when a track is loaded: the three
// selectable effects off, the equaliser on and flat (or at the controller's
// knobs), the filter off and centred.

#include "core/effects/EffectSlot.h"
#include "core/effects/LoadEffectSlots.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Track.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/effects/EffectControl.h"
#include "core/session_manager/effects/EffectsSessionLink.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

namespace {
constexpr int kLoadFxEqualiserSlot = LoadEffectSlots::kEqualiserSlot;
constexpr int kLoadFxFilterSlot = LoadEffectSlots::kFilterSlot;
constexpr float kLoadFxCentre = LoadEffectSlots::kCentre;
constexpr float kLoadFxNoAccessoryGain = 0.8f;

// An assigned slot keeps its effect but goes off and unlocked; an unassigned one takes the first
// assignment for its index.
void applySelectableDefaultsOnLoad(EffectSlot& slot, int index, bool mixerFxMode)
{
    if (!slot.IsAssigned()) {
        slot = LoadEffectSlots::firstAssigned(index);
        return;
    }
    const float* p = slot.GetParameters();
    const float* held = slot.GetLockedParameters();
    // In mixer mode the first parameter survives and the others are fixed: 0.3, 0.6, 0.9 becomes
    // 0.3, 1.0, 0.0. The locked set follows, except for its third value, which is kept.
    if (mixerFxMode) {
        const float first = p[0];
        slot.Set(false, false, first, 1.0f, 0.0f);
        slot.SetLockedParameters(false, first, 1.0f, held[2]);
    } else {
        slot.Set(false, false, p[0], p[1], p[2]);
    }
}

// With a controller, the locked parameters stand for the knob positions and become the live
// values, so the sound matches the knobs after a load. Without one, the three bands return to the
// centre.
void applyEqualiserDefaultsOnLoad(EffectSlot& slot, bool controller)
{
    if (!slot.IsAssigned()) {
        slot = LoadEffectSlots::firstAssigned(kLoadFxEqualiserSlot);
        if (controller)
            slot.SetLockedParameters(true, kLoadFxCentre, kLoadFxCentre, kLoadFxCentre);
        return;
    }
    if (controller) {
        // The controller's knobs stay where they are.
        const float* held = slot.GetLockedParameters();
        slot.Set(true, true, held[0], held[1], held[2]);
    } else {
        slot.Set(true, true, kLoadFxCentre, kLoadFxCentre, kLoadFxCentre);
    }
}

// With bit 2 set and bit 9 clear, an assigned filter keeps its locked first and third values and
// its lock state. In the other cases it is centred and unlocked. The second parameter is carried
// over either way.
void applyFilterDefaultsOnLoad(EffectSlot& slot, const ControllerFeatures& features)
{
    const bool bit2 = features.hasFeatureBit2();
    const bool bit9 = features.hasFeatureBit9();
    if (!slot.IsAssigned()) {
        slot = LoadEffectSlots::firstAssigned(kLoadFxFilterSlot);
        // Bit 2 alone gives 0.0; with both bits set, or with bit 2 clear, the first parameter
        // starts at the centre.
        const float first = bit2 && !bit9 ? 0.0f : kLoadFxCentre;
        slot.Set(false, false, first, kLoadFxCentre, 0.0f);
        if (bit2)
            slot.SetLockedParameters(false, first, kLoadFxCentre, 0.0f);
        return;
    }
    const float second = slot.GetParameters()[1];
    if (bit2 && !bit9) {
        const bool locked = slot.IsLocked();
        const float* held = slot.GetLockedParameters();
        // The values are copied out because held is only a pointer, and they are needed again
        // after Set has rewritten the slot.
        const float first = held[0];
        const float third = held[2];
        slot.Set(false, locked, first, second, third);
        slot.SetLockedParameters(locked, first, second, third);
        return;
    }
    slot.Set(false, false, kLoadFxCentre, second, 0.0f);
    if (bit2)
        slot.SetLockedParameters(false, kLoadFxCentre, second, 0.0f);
}
} // namespace

// Returns the selected slot, which the reset leaves as it was, or -1 when the position has no
// track.
int EffectControl::applyTrackEffects(int32_t position)
{
    Track* track = nullptr;
    if (!m_services.mixSet().findTrack(position, track))
        return -1;
    const int32_t selected = track->m_selectedSlot;
    for (int index = 0; index < 3; ++index)
        applySelectableDefaultsOnLoad(track->m_effects[index], index, m_session.controllerFeatures().hasMixerFxMode());
    // Any feature bit at all counts as a controller here.
    applyEqualiserDefaultsOnLoad(track->m_effects[kLoadFxEqualiserSlot], m_session.controllerFeatures().getBits() != 0);
    applyFilterDefaultsOnLoad(track->m_effects[kLoadFxFilterSlot], m_session.controllerFeatures());
    // Without hardware the gain is put to a fixed 0.8 and its hold cleared; with hardware
    // connected both stay as the track has them.
    if (!m_session.isHardwareConnected()) {
        track->m_gain = kLoadFxNoAccessoryGain;
        track->m_gainHold = 0;
    }
    track->m_selectedSlot = selected;
    // The engine is updated once, after the five slots and the gain are settled.
    m_session.applyMixSetToEngine();
    return selected;
}

} // namespace zo::kesk
