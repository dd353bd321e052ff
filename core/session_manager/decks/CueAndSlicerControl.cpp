// Hot cues travelling between deck players and their tracks, the hot cue
// set at a time, and the slicer's switch, rows and row modes.

#include "core/session_manager/decks/CueAndSlicerControl.h"

#include "core/effects/EffectNameTables.h"
#include "core/library/records/AssetProperties.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/CueAndSlicerLink.h"
#include "core/session_manager/decks/DeckController.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Builds the settings key, so position 1 gives "ChopGrid Row Mode1". Reading uses the player's
// deck index and writing uses the deck position from the reply or command; both must count alike
// for a stored mode to be found again.
String slicerRowModeSetting(int position)
{
    return String::format("ChopGrid Row Mode%d", position);
}

// The library track a player shows (its packed resource id).
AssetResID cueTrackOf(const DeckPlayer& player)
{
    // The low 32 bits are the first part of the id and the high 32 bits the second:
    // 0x0000000200000005 becomes (5, 2).
    const uint64_t packed = player.GetAssetResID();
    return AssetResID(static_cast<int32_t>(packed & 0xFFFFFFFFu), static_cast<int32_t>(packed >> 32));
}

} // namespace

CueAndSlicerControl::CueAndSlicerControl(SessionServices& services, AssetMgr& assets, CueAndSlicerLink& link)
    : m_services(services)
    , m_assets(assets)
    , m_link(link)
{
}

// Writes the player's hot cues to its library track. The changed flag makes repeated calls cheap,
// since an unchanged player is left out.
void CueAndSlicerControl::saveTrackCues(DeckPlayer* player)
{
    if (!player || player->GetClipMode() != 1 || !player->AreCuesChanged())
        return;
    AssetProperties properties(true);
    // Leaves the changed flag set, so cues that found no track record stay pending for a later
    // call.
    if (!m_assets.getAssetProperties(cueTrackOf(*player), properties))
        return;
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    player->CopyHotCues(cues);
    properties.setCuePointsFrom(cues);
    properties.touchModificationTime();
    properties.setAuthorType(3);
    m_assets.updateAssetProperties(properties);
    player->ClearCuesChanged();
}

// The reverse of saveTrackCues(): the cues come from the library, not from another player, so a
// change on one deck must be saved before it can be applied to another.
void CueAndSlicerControl::applyTrackCues(DeckPlayer* player)
{
    if (!player || player->GetClipMode() != 1)
        return;
    AssetProperties properties(true);
    if (!m_assets.getAssetProperties(cueTrackOf(*player), properties))
        return;
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    properties.copyCuePointsTo(cues);
    player->SetHotCues(cues);
}

void CueAndSlicerControl::refreshSameAssetDecks(uint32_t deckId)
{
    const DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    const uint64_t asset = deck->getPlayer()->GetAssetResID();
    for (DeckController* other : m_services.deckControllers()) {
        // Asset 0 is excluded because two decks without a track would otherwise count as holding
        // the same one. The deck that made the change is passed over, as it already has the cues.
        if (other != deck && asset != 0 && other->getPlayer()->GetAssetResID() == asset)
            applyTrackCues(other->getPlayer());
    }
}

void CueAndSlicerControl::readSlicerSetting()
{
    // Without settings the switch keeps its present value.
    if (SettingsMgr* settings = m_services.settings())
        m_slicerEnabled = settings->getInt("ChopGrid Enabled", 0) != 0;
}

void CueAndSlicerControl::setSlicerEnabled(bool on)
{
    // Set before the loop, because applySlicerSettings() reads the member and not an argument.
    m_slicerEnabled = on;
    for (DeckController* deck : m_services.deckControllers())
        applySlicerSettings(deck->getPlayer());
    if (SettingsMgr* settings = m_services.settings())
        settings->setInt("ChopGrid Enabled", on ? 1 : 0);
    Command command(kCmdSetSlicerEnabled);
    command.setParam(CommandKey::kEnable, on);
    m_link.sendToEveryDeck(command);
    m_link.postChopGridFeatureFlag();
}

// The switch state is posted before the player is tested, so a call with null still informs the
// screens.
void CueAndSlicerControl::applySlicerSettings(DeckPlayer* player)
{
    UIMessage state(kUIMsgSlicerState);
    state.set(UIKey::kEnable, m_slicerEnabled);
    m_services.postUIMessage(state);
    if (!player)
        return;
    // When off, only slot 0 is set and no row mode is posted; the stored row mode is untouched and
    // returns when the slicer is switched on again.
    if (!m_slicerEnabled) {
        player->SetSliceSlotMode(0, 1);
        return;
    }
    // Stays 0 when there are no settings or the stored name is not in the table. The slots then
    // keep their modes, but the message below still goes out with index 0.
    int index = 0;
    if (SettingsMgr* settings = m_services.settings()) {
        // "Loop" is the name used for a deck that has no stored mode.
        const String name = settings->getString(slicerRowModeSetting(player->GetDeckIndex()), String("Loop"), 0);
        if (const SlicerRowMode* row = findSlicerRowMode(name)) {
            for (int32_t slot = 0; slot < 3; ++slot)
                player->SetSliceSlotMode(slot, row->rowModes[slot]);
            index = row->index;
        }
    }
    UIMessage message(kUIMsgSlicerRowMode);
    message.set(UIKey::kDeckId, static_cast<int>(player->GetDeckId()));
    message.set(UIKey::kIntValue, index);
    m_services.postUIMessage(message);
}

// True means that the command type belongs here, not that it took effect: a rejected hot cue also
// returns true, so the caller does not offer it elsewhere.
bool CueAndSlicerControl::handleSlicerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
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
        if (SettingsMgr* settings = m_services.settings())
            settings->setInt("Num ChopGrid Rows", rows);
        // Each deck is sent its row mode again after the number of rows has been stored.
        for (DeckController* deck : m_services.deckControllers())
            applySlicerSettings(deck->getPlayer());
        break;
    }
    case kCmdSetHotCueAt: {
        int index = -1;
        command.getParam(CommandKey::kPad, index);
        // Accepts -1 to 7; -1 is also the starting value for a command without a pad, and it is
        // passed on to SetHotCue(). An 8 is logged and dropped.
        if (index < -1 || index > 7) {
            zo::logger::Logger::instance().logf("SessionMgr: hot cue index %d ignored\n", index);
            break;
        }
        DeckController* deck = m_services.findDeck(deckId);
        // The deck named by id wins and the preselected player is only a fallback. The track test
        // below needs a deck, so it does not cover the fallback.
        DeckPlayer* player = deck ? deck->getPlayer() : preselected;
        if (!player)
            break;
        if (deck && !deck->holdsTrack()) {
            // The cue would be lost with the deck: there is no track to keep it.
            zo::logger::Logger::instance().logf(
                "SessionMgr: hot cue %d not set: deck %u holds no track\n", index, player->GetDeckId());
            break;
        }
        int64_t time = 0;
        command.getParam(CommandKey::kTrackTime, time);
        // One beat, nearest line: the cue lands on a beat.
        player->SetHotCue(m_link.masterClock(), index, 8, time, kTicksPerBeat, false);
        // Saving comes first because the refresh reads the cues back from the library; in the
        // other order the other decks would get the old ones.
        saveTrackCues(player);
        // Uses the player's own id, since deckId may not have named a deck when the preselected
        // player was used.
        refreshSameAssetDecks(player->GetDeckId());
        break;
    }
    default:
        return false;
    }
    return true;
}

void CueAndSlicerControl::handleSlicerReply(Command& command, Command& reply, uint32_t)
{
    // Follows the same save-then-refresh order as a hot cue set by command.
    if (reply.getType() == kCmdReplySaveCues) {
        int deckId = 0;
        reply.getParam(Command::kKeyDeckId, deckId);
        if (DeckController* deck = m_services.findDeck(static_cast<uint32_t>(deckId))) {
            saveTrackCues(deck->getPlayer());
            refreshSameAssetDecks(deck->getPlayer()->GetDeckId());
        }
        return;
    }
    if (reply.getType() == kCmdSlicerRowMode) {
        // The deck's reply carries its position also when the command
        // named the deck by id.
        int position = -1;
        int rowMode = -1;
        if (!reply.getParam(Command::kKeyDeckPosition, position))
            command.getParam(Command::kKeyDeckPosition, position);
        // The reply's value is preferred and the command's is the fallback. If neither has one, -1
        // remains and the range test below rejects it.
        if (!reply.getParam(CommandKey::Slicer::kRowMode, rowMode))
            command.getParam(CommandKey::Slicer::kRowMode, rowMode);
        // Only the table's three rows are stored.
        SettingsMgr* settings = m_services.settings();
        // The range test must come before the table is indexed. Missing settings end in the same
        // log line, even for a valid mode.
        if (rowMode < 0 || rowMode >= kSlicerRowModeCount || !settings) {
            zo::logger::Logger::instance().logf("SessionMgr: slicer row mode %d ignored\n", rowMode);
            return;
        }
        // Stores the mode's name and not its number, because applySlicerSettings() looks the row
        // up by name. The deck's slots are not changed here.
        settings->setString(slicerRowModeSetting(position), slicerRowModes()[rowMode].name, 0);
    }
}

} // namespace zo::kesk
