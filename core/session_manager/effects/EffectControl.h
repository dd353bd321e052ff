#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class Command;

namespace zo::kesk {

class DeckPlayer;
class EffectSlot;
class EffectsSessionLink;
class SessionServices;
class Track;

// The decks' effect slots as the screens and controllers change them: the
// effect commands, slot selection and parameters, effect types, snapshots,
// the effect and deck panels, and the slots a loaded track starts with.
class EffectControl {
public:
    EffectControl(SessionServices& services, EffectsSessionLink& session);

    // The effect commands; false for an id this family does not execute.
    bool handleEffectCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    // `kCmdChangeFxType` (after its first-time rule): a fresh slot (new id) of that
    // type, off, unlocked and not selected; the equaliser (18) and the
    // filter (15) start on and locked. False for a missing deck or a slot
    // outside 0..4.
    bool changeEffectType(uint32_t deckId, int32_t type, int slot);
    // `kCmdRecallFxSnapshot`: the stored snapshot of the deck's position into its track
    // (slots 3 and 4 excluded); a slot whose type changed gets a new id, so
    // the engine makes the new effect. False when the file cannot be read.
    bool recallFxSnapshot(DeckPlayer& player);
    // `kCmdShowFxPanel` and `kCmdShowDeckPanel`: "panel_is_fx", "enable_panel", "hw_initiated"
    // and "force_action" are all required.
    void showPanel(uint32_t deckId, const std::map<std::string, bool>& dictionary);
    // `kCmdSelectDeckFx` (keys 2 or 1, 77 slot, 70..72 parameters, 73 on, 74 lock,
    // 82 from hardware, 83 select, 86 set parameters). A slot outside 0..4
    // changes nothing; a parameter not given keeps the slot's value.
    void updateEffectSlot(Track& track, const Command& command);
    // The effect slots a loaded track starts with on that deck position;
    // the selected slot, -1 when the mix set has no such channel.
    int applyTrackEffects(int32_t position);

private:
    static bool isDeckPosition(int position) { return position == 0 || position == 1; }
    // 0 when no deck stands there.
    uint32_t deckIdAtPosition(int position) const;
    void mirrorSlotToOthers(Track& track, const EffectSlot& source, int position, int slot);
    void setSlotsParam2(Track& track, float value);
    void updateEffectSlotParams(EffectSlot& slot, int position, bool on, bool lock, bool lockGiven,
        const std::optional<float> (&params)[3], bool hardware);
    void updateEqSlot(EffectSlot& slot, bool on, bool hardware, const std::optional<float> (&params)[3]);
    void updateFilterSlot(EffectSlot& slot, int position, bool on, bool lock, bool hardware,
        const std::optional<float>& p1, const std::optional<float>& p2);
    // `kCmdSelectDeckFx`, `kCmdChangeFxType` and `kCmdToggleFxSlot` as the screens and controllers send them.
    void selectDeckEffect(const Command& command, uint32_t deckId, Track* track);
    void changeDeckEffectType(uint32_t deckId, int type, int slot);
    void toggleEffectSlot(const Command& command, uint32_t deckId, Track& track, int slot);

    SessionServices& m_services;
    EffectsSessionLink& m_session;
};

} // namespace zo::kesk
