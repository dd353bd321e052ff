// Beat-grid and tap-tempo commands: the tap list, the grid anchor and lock,
// the beat quantize and the analysis's tempo range.

#include "core/session_manager/tempo/BeatGridTools.h"

#include <cmath>
#include <cstdlib>

#include "core/library/records/AssetProperties.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "core/session_manager/tempo/TempoSessionLink.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr int kGridDefaultTempoRange = 12068;

AssetResID gridCommandTrack(const Command& command)
{
    unsigned resid = 0;
    unsigned restype = 0;
    command.getParam(CommandKey::kResId, resid);
    command.getParam(CommandKey::kResType, restype);
    return AssetResID(static_cast<int32_t>(resid), static_cast<int32_t>(restype));
}
} // namespace

bool BeatGridTools::handleBeatGridCommand(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    DeckController* deck = m_services.findDeck(deckId);
    DeckPlayer* player = deck ? deck->getPlayer() : preselected;
    switch (command.getType()) {
    case kCmdClearTapTempo:
        m_tempo.clearTaps();
        break;
    case kCmdSetGridAnchor: {
        int64_t time = 0;
        command.getParam(CommandKey::kTrackTime, time);
        if (player)
            player->SetGridAnchor(time);
        break;
    }
    case kCmdLockBeatgrid: {
        bool lock = false;
        command.getParam(CommandKey::kEnable, lock);
        const AssetResID track = gridCommandTrack(command);
        AssetProperties properties(true);
        if (m_assetMgr.getAssetProperties(track, properties)) {
            properties.setLock(lock, true);
            m_assetMgr.updateAssetProperties(properties);
            m_session.postTrackInfo(track, false);
        }
        Analytics::logEvent(String("Lock Beatgrid"), String("lock"), String(lock ? "true" : "false"), false);
        if (player) {
            if (DeckController* atPosition = m_services.findDeckAtPosition(player->GetDeckIndex()))
                atPosition->setGridLocked(lock);
        }
        break;
    }
    case kCmdSetBeatQuantize: {
        float beats = 0.0f;
        command.getParam(CommandKey::kQuantizeBeats, beats);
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
        const int minBpm = value - 12000;
        const int maxBpm = 2 * value - 24001;
        // The same bounds the settings read keeps.
        if (minBpm < 1 || minBpm >= maxBpm) {
            zo::logger::Logger::instance().logf("SessionMgr: tempo detection range %d ignored\n", value);
            break;
        }
        UIMessage range(kUIMsgTempoDetectionRange);
        range.setInt("ivalue", value);
        m_services.postUIMessage(range);
        m_session.setAnalysisTempoRange(static_cast<float>(minBpm), static_cast<float>(maxBpm));
        if (m_services.settings())
            m_services.settings()->setInt("Tempo Detection Range", value);
        break;
    }
    case kCmdStepBeatQuantize: {
        bool up = false;
        command.getParam(CommandKey::kUp, up);
        m_tempo.stepBeatQuantize(up);
        break;
    }
    default:
        // 53, 54, 56, 57 and 58 come with the handlers' grid computations.
        return false;
    }
    return true;
}

void BeatGridTools::handleBeatGridReply(Command& reply, uint32_t, DeckPlayer* preselected)
{
    switch (reply.getType()) {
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
        // 55, 57 and 63 come with the handlers' grid computations.
        break;
    }
}

} // namespace zo::kesk
