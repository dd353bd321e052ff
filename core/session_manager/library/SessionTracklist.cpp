// The session track list: followed every frame, shown live, written to the
// history folder when its usage session ends.

#include "core/session_manager/library/SessionTracklist.h"

#include "core/audio/engine/AudioEngine.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/history/SessionStatistics.h"
#include "core/library/records/AssetProperties.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/library/SessionTracklistLink.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

AssetResID tracklistResID(uint64_t packed)
{
    return AssetResID(static_cast<int32_t>(packed & 0xFFFFFFFFu), static_cast<int32_t>(packed >> 32));
}

} // namespace

SessionTracklist::SessionTracklist(
    SessionServices& session, AssetMgr& assets, const SessionStatistics& statistics, SessionTracklistLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_statistics(statistics)
    , m_link(link)
{
}

void SessionTracklist::updateSessionTracklist()
{
    // The usage session of this list ended: keep it if enough was played.
    if (m_tracklistPeriod != 0 && m_tracklistPeriod != m_statistics.periodNumber()
        && m_assets.hasSessionPlaylistContent()) {
        writeSessionTracklist();
        m_tracklistPeriod = 0;
        m_assets.fillCurrentSessionPlaylist({});
        m_session.postUIMessageId(kUIMsgSessionPlaylistUpdated);
    }
    AudioEngine& engine = m_session.engine();
    const int64_t position = engine.samplePosition.load(std::memory_order_acquire);
    if (m_tracklistPeriod == 0 && m_statistics.periodNumber() != 0) {
        m_sessionTracklist.reset(static_cast<uint64_t>(position));
        m_tracklistPeriod = m_statistics.periodNumber();
        m_sessionId = zo::vekit::Guid::create();
    }

    const bool externalMixer = engine.IsExternalMixerMode();
    for (DeckController* deck : m_session.deckControllers()) {
        DeckPlayer* player = deck->getPlayer();
        const int deckPosition = player->GetDeckIndex();
        const bool audible = externalMixer ? player->IsPlaying() : m_link.isDeckAudible(deckPosition);
        const AssetResID track = tracklistResID(player->GetAssetResID());
        const auto deckId = static_cast<int32_t>(player->GetDeckId());
        m_sessionTracklist.update(position, track, deckId, audible);
        m_link.followDeckInRecording(position, track, deckId, audible);
    }

    if (m_sessionTracklist.hasChanged()) {
        std::vector<AssetResID> played;
        if (m_sessionTracklist.getPlayedAssets(played) && !played.empty()) {
            m_assets.fillCurrentSessionPlaylist(played);
            UIMessage update(kUIMsgSessionPlaylistUpdated);
            update.set(UIKey::kLiveUpdate, true);
            update.set(UIKey::kDataSetId, m_assets.database()->getCurrentSessionPlaylistID());
            m_session.postUIMessage(update);
        }
        m_sessionTracklist.clearChanged();
    }
}

void SessionTracklist::writeSessionTracklist()
{
    if (m_tracklistPeriod == 0)
        return;
    std::vector<AssetResID> played;
    m_sessionTracklist.getPlayedAssets(played);
    for (const AssetResID& track : played) {
        AssetProperties properties(true);
        if (m_assets.getAssetProperties(track, properties))
            m_sessionTracklist.updateTrackInfo(properties);
    }
    if (const auto& folders = m_session.folders()) {
        const String path = zo::vekit::joinPath(
            folders->getHistoryPath(), zo::vekit::replaceFileExtension(m_sessionId.toString(), String("xml")));
        m_sessionTracklist.writeHistoryPlaylist(path, m_sessionId);
    }
    m_tracklistPeriod = 0;
    m_assets.removeMissingTracks();
}

} // namespace zo::kesk
