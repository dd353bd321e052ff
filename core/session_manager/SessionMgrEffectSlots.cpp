// The decks' effect slots as the screens and controllers change them: a new
// effect type in a slot, the recall of a stored snapshot, and the effect and
// deck panels.

#include <array>
#include <set>

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Changes the effects in a deck's slots and keeps the mix set's track, the engine, the control
// state and the screens in step. changeEffectType rewrites one slot, while recallFxSnapshot reads
// stored slots from a file. Both give an effect whose type they replace a new id, and apply the
// mix set to the engine only after the track is complete. showPanel changes no effect: it posts a
// panel's visibility and records it in the control state.
constexpr int32_t kEqualiserType = 18;
constexpr int32_t kFilterType = 15;
constexpr int kSelectableSlots = 3; // slots 0..2; 3 is the equaliser, 4 the filter
} // namespace

// Goes from deck id to position to the track in the mix set, and returns false with nothing
// changed if any step fails.
bool SessionMgr::changeEffectType(uint32_t deckId, int32_t type, int slot)
{
    const DeckController* deck = findDeck(deckId);
    if (!deck || slot < 0 || slot >= Track::kSlotCount) {
        zo::logger::Logger::instance().logf("Effects: no slot %d on deck %u; the type stays\n", slot, deckId);
        return false;
    }
    const int32_t position = deck->getPlayer()->GetDeckIndex();
    Track* track = nullptr;
    if (!m_mixSet.findTrack(position, track))
        return false;
    // Starts from the slot's present effect. This is a local object, so the changes below take
    // hold only when setEffect writes it back.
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
    // Only these two types receive starting values here.
    if (type == kEqualiserType)
        effect.Set(true, true, 0.5f, 0.5f, 0.5f);
    else if (type == kFilterType)
        effect.Set(true, true, 0.5f, 1.0f, 0.0f);
    track->setEffect(effect);
    track->m_selectedSlot = slot;
    // The control state is indexed by an unsigned position, so a negative one must be turned away
    // before the cast.
    if (isDeckPosition(position))
        m_controlState.setFxSlotOn(static_cast<unsigned>(position), static_cast<unsigned>(slot), false);
    applyMixSetToEngine();
    postFxSlotState(deckId, slot, effect.IsOn());
    return true;
}

// Returns whether the snapshot was read. A failed read still posts the state of slots 0 to 2 and
// applies the mix set.
bool SessionMgr::recallFxSnapshot(DeckPlayer& player)
{
    const int32_t position = player.GetDeckIndex();
    Track* track = nullptr;
    if (!m_folders || !m_mixSet.findTrack(position, track))
        return false;
    // The types are noted before the read overwrites them, as the loop below has to tell which
    // slots changed.
    std::array<int32_t, kSelectableSlots> before {};
    for (int slot = 0; slot < kSelectableSlots; ++slot)
        before[static_cast<size_t>(slot)] = track->m_effects[slot].GetType();
    const String path
        = zo::vekit::joinPath(m_folders->getPrivatePath(), DirectoryMap::getEffectSnapshotFileName(position));
    const bool read = track->readEffectSnapshot(path, std::set<int> { 3, 4 });
    for (int slot = 0; slot < kSelectableSlots; ++slot) {
        EffectSlot& effect = track->m_effects[slot];
        // Same id, other type: the engine would only update the old
        // effect's parameters while the screens show the new one.
        if (effect.GetType() != before[static_cast<size_t>(slot)]) {
            int32_t id = 0;
            EffectSlot::NextId(id);
            effect.SetId(id);
        }
        postFxSlotState(player.GetDeckId(), slot, effect.IsOn());
    }
    // Follows the result of the read, so a failed recall also clears the snapshot indicator.
    if (isDeckPosition(position))
        m_controlState.setHasFxSnapshot(static_cast<unsigned>(position), read);
    applyMixSetToEngine();
    return read;
}

// All four entries must be present in the dictionary; if one is missing, no message is posted and
// no state changes.
void SessionMgr::showPanel(uint32_t deckId, const std::map<std::string, bool>& dictionary)
{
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
    if (!value("panel_is_fx", fxPanel) || !value("enable_panel", enable) || !value("hw_initiated", byHardware)
        || !value("force_action", force)) {
        zo::logger::Logger::instance().logf("Error reading from the dictionary\n");
        return;
    }
    const DeckController* deck = findDeck(deckId);
    // An unknown deck is no error: the message still goes out, with position -1.
    const int position = deck ? deck->getPlayer()->GetDeckIndex() : -1;
    UIMessage message(fxPanel ? kUIMsgShowFxPanel : kUIMsgShowDeckPanel);
    message.setInt("deckid", static_cast<int>(deckId));
    message.setInt("DeckUIPos", position);
    message.setBool("forcefxdisplay", force);
    message.setBool("enable", enable);
    message.setBool("setbyhw", byHardware);
    postUIMessage(message);
    // The lock holds back only the recorded panel state, since the message has already been
    // posted.
    if (m_panelLock || !isDeckPosition(position))
        return;
    if (fxPanel)
        m_controlState.setFxPanelOpen(static_cast<unsigned>(position), enable);
    else
        m_controlState.setDeckPanelOpen(static_cast<unsigned>(position), enable);
}

} // namespace zo::kesk
