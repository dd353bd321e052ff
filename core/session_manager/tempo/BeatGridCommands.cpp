// Beat-grid and tap-tempo commands: the track's tempo and grid, the tap
// list, the grid anchor and lock, the beat quantize and the analysis's tempo
// range; and the deck controller's grid-edit replies.

#include "core/session_manager/tempo/BeatGridTools.h"

#include <cmath>
#include <cstdlib>

#include "core/library/records/AssetProperties.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "core/session_manager/tempo/TempoSessionLink.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Unpacks beat-grid commands and replies and passes them to the grid methods, the tempo control,
// the deck or the session. Commands enter through handleBeatGridCommand, which reports whether it
// knows the id; the deck controller's replies enter through handleBeatGridReply, which reports
// nothing. Both can end in fixBeatGridFromTaps: directly from the collected taps, or through
// fixBeatGridFromSpan, which replaces the taps with four evenly spaced ones. Times in the commands
// are whole 100 ns units and become seconds before they are used as taps.
constexpr int kGridDefaultTempoRange = 12068;
constexpr double kGridCommandUnitsPerSecond = 1e7; // 100 ns

// Parameters the command lacks stay 0, so a command without a track yields AssetResID(0, 0) and
// the library lookup decides what happens.
AssetResID gridCommandTrack(const Command& command)
{
    unsigned resid = 0;
    unsigned restype = 0;
    command.getParam(CommandKey::kResId, resid);
    command.getParam(CommandKey::kResType, restype);
    return AssetResID(static_cast<int32_t>(resid), static_cast<int32_t>(restype));
}
} // namespace

// True means the id belongs to this family, not that anything changed: a command ignored for a
// missing or unusable value also answers true. The preselected player stands in when deckId finds
// no deck, but the grid methods are still given deckId itself.
bool BeatGridTools::handleBeatGridCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    DeckController* deck = m_services.findDeck(deckId);
    DeckPlayer* player = deck ? deck->getPlayer() : preselected;
    switch (command.getType()) {
    case kCmdFixBeatgridTempoA:
    case kCmdSetTrackBpm: {
        float bpm = 0.0f;
        if (!command.getParam(CommandKey::kTempo, bpm)) {
            zo::logger::Logger::instance().logf("Beat grid: command %d without a tempo ignored\n", command.getType());
            break;
        }
        // Both ids carry just a tempo, so kKeepDownbeat is passed in place of a downbeat position.
        if (command.getType() == kCmdFixBeatgridTempoA)
            setTrackGrid(deckId, kKeepDownbeat, bpm);
        else
            setTrackBpm(deckId, kKeepDownbeat, bpm);
        break;
    }
    case kCmdFixBeatgrid:
        resetBeatGrid(deckId);
        break;
    case kCmdQueryDeckTap:
        m_tempo.addDeckTap(deckId);
        break;
    case kCmdFixBeat:
        fixBeatGridFromTaps(deckId);
        break;
    case kCmdClearTapTempo:
        m_tempo.clearTaps();
        break;
    case kCmdSetGridAnchor: {
        int64_t time = 0;
        // A command without a time sets the anchor at 0.
        command.getParam(CommandKey::kTrackTime, time);
        if (player)
            player->SetGridAnchor(time);
        break;
    }
    case kCmdLockBeatgrid: {
        bool lock = false;
        command.getParam(CommandKey::kEnable, lock);
        // The track comes from the command, not from the deck, so the library entry that is locked
        // need not be the one the player holds.
        const AssetResID track = gridCommandTrack(command);
        AssetProperties properties(true);
        if (m_assetMgr.getAssetProperties(track, properties)) {
            properties.setLock(lock, true);
            m_assetMgr.updateAssetProperties(properties);
            m_session.postTrackInfo(track, false);
        }
        Analytics::logEvent(String("Lock Beatgrid"), String("lock"), String(lock ? "true" : "false"), false);
        // Runs even if the library did not know the track. The controller is looked up by the
        // player's deck index because the player may be the preselected one, with no controller
        // found for deckId.
        if (player) {
            if (DeckController* atPosition = m_services.findDeckAtPosition(player->GetDeckIndex()))
                atPosition->setGridLocked(lock);
        }
        break;
    }
    case kCmdSetBeatQuantize: {
        float beats = 0.0f;
        command.getParam(CommandKey::kQuantizeBeats, beats);
        // NaN passes both range comparisons, hence the separate finite test. It also has to come
        // before the cast below, since converting NaN or an out-of-range float to an integer is
        // undefined. Both 0 and 64 are accepted, and a missing value counts as 0.
        if (!std::isfinite(beats) || beats < 0.0f || beats > 64.0f) {
            zo::logger::Logger::instance().logf(
                "SessionMgr: beat quantize of %g beats ignored\n", static_cast<double>(beats));
            break;
        }
        m_session.setDefaultBeatQuantize(static_cast<int64_t>(beats * static_cast<float>(kTicksPerBeat)));
        break;
    }
    case kCmdSetTempoDetectionRange: {
        int value = kGridDefaultTempoRange;
        command.getParam(CommandKey::kIntValue, value);
        // One number carries both limits: 12068 gives 68 and 135. The smallest value that passes
        // the check is 12002, giving 2 and 3; 12001 gives 1 and 1, an empty range, and is ignored.
        const int minBpm = value - 12000;
        const int maxBpm = 2 * value - 24001;
        // The same bounds the settings read keeps.
        if (minBpm < 1 || minBpm >= maxBpm) {
            zo::logger::Logger::instance().logf("SessionMgr: tempo detection range %d ignored\n", value);
            break;
        }
        UIMessage range(kUIMsgTempoDetectionRange);
        range.set(UIKey::kIntValue, value);
        m_services.postUIMessage(range);
        m_session.setAnalysisTempoRange(static_cast<float>(minBpm), static_cast<float>(maxBpm));
        if (m_services.settings())
            m_services.settings()->setInt("Tempo Detection Range", value);
        break;
    }
    case kCmdStepBeatQuantize: {
        bool up = false;
        // Without the parameter the step goes down.
        command.getParam(CommandKey::kUp, up);
        m_tempo.stepBeatQuantize(up);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Ids not listed here are dropped silently.
void BeatGridTools::handleBeatGridReply(Command& reply, uint32_t deckId, DeckPlayer* preselected)
{
    switch (reply.getType()) {
    case kCmdReplyTapOrFixBeat:
        adjustGridFromReply(reply, deckId);
        break;
    case kCmdQueryDeckTap:
        m_tempo.addDeckTap(deckId);
        break;
    case kCmdReplyTapFromTimes: {
        int64_t start = 0;
        int64_t end = 0;
        reply.getParam(CommandKey::kWindowStart, start);
        reply.getParam(CommandKey::kWindowEnd, end);
        fixBeatGridFromSpan(deckId, start, end);
        break;
    }
    // Unlike the command of the same id, this reply carries no wanted state: it flips the deck's
    // own flag and copies the result to the library. Both the deck and the track's properties must
    // be found first, so the two are changed together or not at all.
    case kCmdLockBeatgrid: {
        if (!preselected)
            break;
        const uint64_t packed = preselected->GetAssetResID();
        const AssetResID track(static_cast<int32_t>(packed & 0xFFFFFFFFu), static_cast<int32_t>(packed >> 32));
        AssetProperties properties(true);
        DeckController* deck = m_services.findDeckAtPosition(preselected->GetDeckIndex());
        if (!deck || !m_assetMgr.getAssetProperties(track, properties))
            break;
        const bool lock = !deck->isGridLocked();
        deck->setGridLocked(lock);
        properties.setLock(lock, true);
        m_assetMgr.updateAssetProperties(properties);
        m_session.postTrackInfo(track, false);
        break;
    }
    default:
        break;
    }
}

void BeatGridTools::adjustGridFromReply(const Command& reply, uint32_t deckId)
{
    // The grid-edit replies name their deck; one copied from a command
    // addressed by position does not, and means the command's deck.
    int replyDeck = 0;
    const uint32_t target = reply.getParam(CommandKey::kDeckId, replyDeck) ? static_cast<uint32_t>(replyDeck) : deckId;
    int64_t offset = 0;
    int beats = 0;
    reply.getParam(CommandKey::kTouchOffset, offset);
    reply.getParam(CommandKey::GridEdit::kBeat, beats);
    // An offset takes precedence; a beat count is looked at only when the offset is 0, and with
    // both at 0 nothing happens.
    if (offset != 0) {
        int64_t start = 0;
        int64_t end = 0;
        reply.getParam(CommandKey::kWindowStart, start);
        reply.getParam(CommandKey::kWindowEnd, end);
        // The window spans four beats. With start 0 and end 20000000 it lasts 2 s, so a beat is
        // 0.5 s and the limit below is 0.075 s: an offset of 600000 (0.06 s) moves the grid, one
        // of 900000 (0.09 s) marks the span. A missing or reversed window gives no positive beat,
        // and the offset is then applied as a move.
        const double beat = static_cast<double>(end - start) / 4.0 / kGridCommandUnitsPerSecond;
        // A flick far beyond the nearest beat marks four beats of the window
        // instead of a move.
        if (beat > 0.0 && std::fabs(static_cast<double>(offset) / kGridCommandUnitsPerSecond) > 0.15 * beat) {
            fixBeatGridFromSpan(deckId, start, end);
            return;
        }
        bool quiet = false;
        int64_t time = 0;
        reply.getParam(CommandKey::GridEdit::kCommit, quiet);
        reply.getParam(CommandKey::kTrackTime, time);
        shiftBeatGrid(target, offset, false, quiet, time, 0, 0);
    } else if (beats != 0) {
        shiftBeatGridByBeats(target, beats);
    }
}

// Marks the start of each of the span's four beats; the end itself gets no tap. From 10000000 to
// 30000000 the beat is 0.5 s and the taps fall at 1.0, 1.5, 2.0 and 2.5 s.
void BeatGridTools::fixBeatGridFromSpan(uint32_t deckId, int64_t start, int64_t end)
{
    const double first = static_cast<double>(start) / kGridCommandUnitsPerSecond;
    const double beat = static_cast<double>(end - start) / 4.0 / kGridCommandUnitsPerSecond;
    // Earlier taps must go first, or they would be mixed with these four. Taps the user had
    // collected are lost by this.
    m_tempo.clearTaps();
    for (int i = 0; i < 4; ++i)
        m_tempo.addTap(static_cast<float>(first + beat * i));
    // From here on the span is treated exactly as taps fixed by kCmdFixBeat.
    fixBeatGridFromTaps(deckId);
}

} // namespace zo::kesk
