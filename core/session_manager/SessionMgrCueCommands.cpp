// Hot cues travelling between deck players and their tracks, the hot cue
// set at a time, and the slicer's rows and row modes.

#include "core/effects/EffectNameTables.h"
#include "core/library/records/AssetProperties.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Reader and writer of a position's row mode share this key; position 1 gives "ChopGrid Row
// Mode1".
String rowModeSetting(int position)
{
    return String::format("ChopGrid Row Mode%d", position);
}
} // namespace

// Copies the player's hot cues into the stored properties of its track. The changed flag is
// cleared only at the very end, so cues stay marked as unsaved when the properties cannot be read.
void SessionMgr::saveTrackCues(DeckPlayer* player)
{
    if (!player || player->GetClipMode() != 1 || !player->AreCuesChanged())
        return;
    // The low half of the packed id is the first field and the high half the second:
    // 0x0000000200000005 becomes (5, 2).
    const uint64_t packed = player->GetAssetResID();
    const AssetResID track(static_cast<int32_t>(packed & 0xFFFFFFFFu), static_cast<int32_t>(packed >> 32));
    AssetProperties properties(true);
    if (!m_assetMgr.getAssetProperties(track, properties))
        return;
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    player->CopyHotCues(cues);
    properties.setCuePointsFrom(cues);
    properties.touchModificationTime();
    properties.setAuthorType(3);
    m_assetMgr.updateAssetProperties(properties);
    player->ClearCuesChanged();
}

// The way back from saveTrackCues: the stored cues replace the player's without looking at its
// changed flag, so unsaved cues must be saved first. If the properties cannot be read, the player
// keeps what it has.
void SessionMgr::applyTrackCues(DeckPlayer* player)
{
    if (!player || player->GetClipMode() != 1)
        return;
    const uint64_t packed = player->GetAssetResID();
    const AssetResID track(static_cast<int32_t>(packed & 0xFFFFFFFFu), static_cast<int32_t>(packed >> 32));
    AssetProperties properties(true);
    if (!m_assetMgr.getAssetProperties(track, properties))
        return;
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    properties.copyCuePointsTo(cues);
    player->SetHotCues(cues);
}

// Takes the player directly and not a deck id, because loadTrack calls it before the new deck is
// in the list. The slicer state is posted even without a player.
void SessionMgr::applySlicerSettings(DeckPlayer* player)
{
    UIMessage state(kUIMsgSlicerState);
    state.setBool("enable", m_slicerEnabled);
    postUIMessage(state);
    if (!player)
        return;
    // Switched off, only slot 0 is set and no row mode message is posted.
    if (!m_slicerEnabled) {
        player->SetSliceSlotMode(0, 1);
        return;
    }
    // Index 0 is what the screen gets when there are no settings or the stored name is not in the
    // table; the slots are then left as they are.
    int index = 0;
    if (m_settings) {
        const String name = m_settings->getString(rowModeSetting(player->GetDeckIndex()), String("Loop"), 0);
        if (const SlicerRowMode* row = findSlicerRowMode(name)) {
            for (int32_t slot = 0; slot < 3; ++slot)
                player->SetSliceSlotMode(slot, row->rowModes[slot]);
            index = row->index;
        }
    }
    UIMessage message(kUIMsgSlicerRowMode);
    message.setInt("deckid", static_cast<int>(player->GetDeckId()));
    message.setInt("ivalue", index);
    postUIMessage(message);
}

// Returns false only for a command type it does not know. A refused cue index or a missing player
// still counts as handled.
bool SessionMgr::handleSlicerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    switch (command.getType()) {
    case kCmdSetSlicerEnabled: {
        bool on = false;
        command.getParam(CommandKey::kEnable, on);
        setSlicerEnabled(on);
        break;
    }
    case kCmdSetSlicerRows: {
        int rows = 0;
        command.getParam(CommandKey::Slicer::kRows, rows);
        if (m_settings)
            m_settings->setInt("Num ChopGrid Rows", rows);
        // The slicer settings are applied to every deck again once the new row count is stored.
        for (size_t i = 0; i < m_decks.count(); ++i)
            applySlicerSettings(m_decks.get(i)->getPlayer());
        break;
    }
    case kCmdSetHotCueAt: {
        int index = -1;
        command.getParam(CommandKey::kPad, index);
        // -1 passes as well as 0 to 7 and goes to SetHotCue unchanged; -2 or 8 is logged and
        // dropped.
        if (index < -1 || index > 7) {
            zo::logger::Logger::instance().logf("SessionMgr: hot cue index %d ignored\n", index);
            break;
        }
        DeckController* deck = findDeck(deckId);
        // The preselected player is used only when the id finds no deck.
        DeckPlayer* player = deck ? deck->getPlayer() : preselected;
        if (!player)
            break;
        int64_t time = 0;
        command.getParam(CommandKey::kTrackTime, time);
        // One beat, nearest line: the cue lands on a beat.
        player->SetHotCue(masterClock(), index, 8, time, kTicksPerBeat, false);
        // The cues are saved before the refresh, so the other decks with this track are refreshed
        // when the stored cues are up to date.
        saveTrackCues(player);
        m_tempo->refreshSameAssetDecks(player->GetDeckId());
        break;
    }
    default:
        return false;
    }
    return true;
}

// Finishes work the deck has already done: changed cues are saved and decks with the same track
// refreshed, or a chosen row mode is written to the settings.
void SessionMgr::handleSlicerReply(Command& command, Command& reply, uint32_t)
{
    if (reply.getType() == kCmdReplySaveCues) {
        int deckId = 0;
        reply.getParam(Command::kKeyDeckId, deckId);
        if (DeckController* deck = findDeck(static_cast<uint32_t>(deckId))) {
            saveTrackCues(deck->getPlayer());
            m_tempo->refreshSameAssetDecks(deck->getPlayer()->GetDeckId());
        }
        return;
    }
    if (reply.getType() == kCmdSlicerRowMode) {
        // The deck's reply carries its position also when the command
        // named the deck by id.
        int position = -1;
        int rowMode = -1;
        // The reply's value wins; the command's is asked for only when the reply has none. The row
        // mode below follows the same rule.
        if (!reply.getParam(Command::kKeyDeckPosition, position))
            command.getParam(Command::kKeyDeckPosition, position);
        if (!reply.getParam(CommandKey::Slicer::kRowMode, rowMode))
            command.getParam(CommandKey::Slicer::kRowMode, rowMode);
        // Only the table's three rows are stored.
        if (rowMode < 0 || rowMode >= kSlicerRowModeCount || !m_settings) {
            // This is also reached with a valid row mode when there are no settings to write to.
            zo::logger::Logger::instance().logf("SessionMgr: slicer row mode %d ignored\n", rowMode);
            return;
        }
        // The name is stored and not the index, because applySlicerSettings finds the row by name.
        m_settings->setString(rowModeSetting(position), slicerRowModes()[rowMode].name, 0);
    }
}

} // namespace zo::kesk
