#pragma once

#include <cstdint>

#include "vekit/base/Command.h"

namespace zo::kesk {

class AssetMgr;
class CueAndSlicerLink;
class DeckPlayer;
class SessionServices;

// Hot cues travelling between deck players and their tracks in the library,
// the hot cue set at a time, the slicer switch that every deck follows, the
// slicer's rows and each position's row mode (`kCmdSetSlicerEnabled`, `kCmdSetSlicerRows` and `kCmdSetHotCueAt` and
// the deck's replies `kCmdReplySaveCues` and `kCmdSlicerRowMode`).
class CueAndSlicerControl {
public:
    CueAndSlicerControl(SessionServices& services, AssetMgr& assets, CueAndSlicerLink& link);

    // The slicer family; false for an id of another family.
    bool handleSlicerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    // A deck's reply: 179 stores its changed hot cues, 199 the position's
    // chosen row mode (only a mode of the table).
    void handleSlicerReply(Command& command, Command& reply, uint32_t deckId);

    // --- Hot cues ------------------------------------------------------------------
    // The player's hot cues into its track's library record, when changed.
    void saveTrackCues(DeckPlayer* player);
    // The track's stored hot cues onto the player.
    void applyTrackCues(DeckPlayer* player);
    // The other decks holding the same track take its stored hot cues again.
    void refreshSameAssetDecks(uint32_t deckId);

    // --- Slicer ----------------------------------------------------------------------
    // `kCmdSetSlicerEnabled` key 11: every deck's slicer follows, and the setting.
    void setSlicerEnabled(bool on);
    bool isSlicerEnabled() const { return m_slicerEnabled; }
    // The switch as stored ("ChopGrid Enabled"); kept as it is without settings.
    void readSlicerSetting();
    // The switch as just read from the settings, without writing them back
    // or touching the decks (the reset's).
    void restoreSlicerSwitch(bool on) { m_slicerEnabled = on; }
    // Tells the screens the switch and gives the player its position's row
    // mode (slot 0 back to plain pads while the slicer is off).
    void applySlicerSettings(DeckPlayer* player);

private:
    SessionServices& m_services;
    AssetMgr& m_assets;
    CueAndSlicerLink& m_link;
    bool m_slicerEnabled = false;
};

} // namespace zo::kesk
