// The decks' effect slots as the screens and controllers change them: a new
// effect type in a slot, the recall of a stored snapshot, and the effect and
// deck panels.

#include <array>
#include <set>

#include "core/effects/EffectSlot.h"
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
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// These are effect types, not slot numbers: the equaliser is type 18 but lives in slot 3, the
// filter is type 15 in slot 4.
constexpr int32_t kFxSlotsEqualiserType = 18;
constexpr int32_t kFxSlotsFilterType = 15;
constexpr int kFxSlotsSelectable = 3; // slots 0..2; 3 is the equaliser, 4 the filter
} // namespace

// Returns false with the slot untouched when the deck, the slot or the track at the deck's
// position is missing. The deck id finds the deck and addresses the message; the mix set and the
// control state go by deck position instead.
bool EffectControl::changeEffectType(uint32_t deckId, int32_t type, int slot)
{
    const DeckController* deck = m_services.findDeck(deckId);
    if (!deck || slot < 0 || slot >= Track::kSlotCount) {
        zo::logger::Logger::instance().logf("Effects: no slot %d on deck %u; the type stays\n", slot, deckId);
        return false;
    }
    const int32_t position = deck->getPlayer()->GetDeckIndex();
    Track* track = nullptr;
    if (!m_services.mixSet().findTrack(position, track))
        return false;
    // The change is made on a local effect and written back with setEffect, which takes no slot
    // argument, so the effect has to carry its slot index itself.
    EffectSlot effect;
    track->getEffect(static_cast<unsigned>(slot), effect);
    int32_t id = 0;
    EffectSlot::NextId(id);
    effect.SetId(id);
    effect.SetSlotIndex(slot);
    effect.SetType(type);
    effect.SetLocked(false);
    effect.SetOn(false);
    effect.SetFlag(false);
    // Set comes after the plain off and unlocked defaults because it overrides them: type 18 ends
    // on and locked at 0.5, 0.5, 0.5, type 15 on and locked at 0.5, 1.0, 0.0. Other types get no
    // Set call and stay off.
    if (type == kFxSlotsEqualiserType)
        effect.Set(true, true, 0.5f, 0.5f, 0.5f);
    else if (type == kFxSlotsFilterType)
        effect.Set(true, true, 0.5f, 1.0f, 0.0f);
    track->setEffect(effect);
    track->m_selectedSlot = slot;
    if (isDeckPosition(position))
        m_session.controlState().setFxSlotOn(static_cast<unsigned>(position), static_cast<unsigned>(slot), false);
    m_session.applyMixSetToEngine();
    m_session.postFxSlotState(deckId, slot, effect.IsOn());
    return true;
}

// The result tells whether the snapshot was read. Without folders or a track nothing changes;
// after a failed read the slot messages, the snapshot flag and the engine update still go out.
bool EffectControl::recallFxSnapshot(DeckPlayer& player)
{
    const int32_t position = player.GetDeckIndex();
    Track* track = nullptr;
    if (!m_services.folders() || !m_services.mixSet().findTrack(position, track))
        return false;
    // The types are noted before the read overwrites them. A slot going from type 4 to 7 then gets
    // a new id, while one going from 4 to 4 keeps its id and has its parameters updated.
    std::array<int32_t, kFxSlotsSelectable> before {};
    for (int slot = 0; slot < kFxSlotsSelectable; ++slot)
        before[static_cast<size_t>(slot)] = track->m_effects[slot].GetType();
    const String path = zo::vekit::joinPath(
        m_services.folders()->getPrivatePath(), DirectoryMap::getEffectSnapshotFileName(position));
    const bool read = track->readEffectSnapshot(path, std::set<int> { 3, 4 });
    for (int slot = 0; slot < kFxSlotsSelectable; ++slot) {
        EffectSlot& effect = track->m_effects[slot];
        // Same id, other type: the engine would only update the old
        // effect's parameters while the screens show the new one.
        if (effect.GetType() != before[static_cast<size_t>(slot)]) {
            int32_t id = 0;
            EffectSlot::NextId(id);
            effect.SetId(id);
        }
        m_session.postFxSlotState(player.GetDeckId(), slot, effect.IsOn());
    }
    if (isDeckPosition(position))
        m_session.controlState().setHasFxSnapshot(static_cast<unsigned>(position), read);
    m_session.applyMixSetToEngine();
    return read;
}

void EffectControl::showPanel(uint32_t deckId, const std::map<std::string, bool>& dictionary)
{
    // Tells whether the key is there, not what it holds; the value goes to out, which stays as it
    // was when the key is missing.
    const auto value = [&dictionary](const char* key, bool& out) {
        const auto found = dictionary.find(key);
        if (found == dictionary.end())
            return false;
        out = found->second;
        return true;
    };
    bool fxPanel = false;
    bool enable = false;
    bool byHardware = false;
    bool force = false;
    // All four keys are required. "enable_panel" set to false is a valid request to close the
    // panel, but a missing "enable_panel" drops the whole request.
    if (!value("panel_is_fx", fxPanel) || !value("enable_panel", enable) || !value("hw_initiated", byHardware)
        || !value("force_action", force)) {
        zo::logger::Logger::instance().logf("Error reading from the dictionary\n");
        return;
    }
    const DeckController* deck = m_services.findDeck(deckId);
    // An unknown deck still gets its message, with position -1. The isDeckPosition test further
    // down must come before the cast to unsigned, which would turn -1 into a huge index.
    const int position = deck ? deck->getPlayer()->GetDeckIndex() : -1;
    UIMessage message(fxPanel ? kUIMsgShowFxPanel : kUIMsgShowDeckPanel);
    message.set(UIKey::kDeckId, static_cast<int>(deckId));
    message.set(UIKey::kDeckScreenPosition, position);
    message.set(UIKey::kForceFxDisplay, force);
    message.set(UIKey::kEnable, enable);
    message.set(UIKey::kSetByHardware, byHardware);
    m_services.postUIMessage(message);
    // The lock holds back the control state alone; the message to the screens has already been
    // posted.
    if (m_session.isPanelLocked() || !isDeckPosition(position))
        return;
    if (fxPanel)
        m_session.controlState().setFxPanelOpen(static_cast<unsigned>(position), enable);
    else
        m_session.controlState().setDeckPanelOpen(static_cast<unsigned>(position), enable);
}

} // namespace zo::kesk
