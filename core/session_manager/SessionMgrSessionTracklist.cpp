// The session track list: the tracks heard in the current usage session,
// shown live as the "Current session" playlist and kept in the history
// folder when the usage session ends or the program goes to the background.

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Splits a packed id into its two halves: the low 32 bits become the first part and the high 32
// bits the second. For example, 0x0000000200000007 gives AssetResID(7, 2).
AssetResID unpackResID(uint64_t packed)
{
    return AssetResID(static_cast<int32_t>(packed & 0xFFFFFFFFu), static_cast<int32_t>(packed >> 32));
}

} // namespace

// Opens, feeds and closes the list in one pass. If the period changes while the playlist has too
// little content, m_tracklistPeriod keeps its old value, so nothing is written or reset and the
// same list carries on into the new period.
void SessionMgr::updateSessionTracklist()
{
    // The usage session of this list ended: keep it if enough was played.
    if (m_tracklistPeriod != 0 && m_tracklistPeriod != m_statistics.periodNumber()
        && m_assetMgr.hasSessionPlaylistContent()) {
        writeSessionTracklist();
        m_tracklistPeriod = 0;
        m_assetMgr.fillCurrentSessionPlaylist({});
        postUIMessageId(kUIMsgSessionPlaylistUpdated);
    }
    // Read once, so that all decks are followed with the same position in this pass.
    const int64_t position = m_engine.samplePosition.load(std::memory_order_acquire);
    // A period of 0 means that no list is open. The block above sets it to 0, so a list that has
    // just been written is followed by a new one in the same call, with a new id for its history
    // file.
    if (m_tracklistPeriod == 0 && m_statistics.periodNumber() != 0) {
        m_sessionTracklist.reset(static_cast<uint64_t>(position));
        m_tracklistPeriod = m_statistics.periodNumber();
        m_sessionId = zo::vekit::Guid::create();
    }

    const bool externalMixer = m_engine.IsExternalMixerMode();
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckPlayer* player = m_decks.get(i)->getPlayer();
        const int deckPosition = player->GetDeckIndex();
        // With an external mixer a playing deck counts as audible; otherwise isDeckAudible decides
        // from the deck's position.
        const bool audible = externalMixer ? player->IsPlaying() : isDeckAudible(deckPosition);
        const AssetResID track = unpackResID(player->GetAssetResID());
        const auto deckId = static_cast<int32_t>(player->GetDeckId());
        m_sessionTracklist.update(position, track, deckId, audible);
        m_recording->followDeck(position, track, deckId, audible);
    }

    // The playlist is refilled only after a change. The mark is cleared even if no played track
    // came back, so the same change is not handled twice.
    if (m_sessionTracklist.hasChanged()) {
        std::vector<AssetResID> played;
        if (m_sessionTracklist.getPlayedAssets(played) && !played.empty()) {
            m_assetMgr.fillCurrentSessionPlaylist(played);
            UIMessage update(kUIMsgSessionPlaylistUpdated);
            update.setBool("liveupdate", true);
            update.setInt("datasetid", m_assetMgr.database()->getCurrentSessionPlaylistID());
            postUIMessage(update);
        }
        m_sessionTracklist.clearChanged();
    }
}

// Closes the open list. Since it leaves m_tracklistPeriod at 0, a second call returns at once and
// the next update can start a new list.
void SessionMgr::writeSessionTracklist()
{
    if (m_tracklistPeriod == 0)
        return;
    std::vector<AssetResID> played;
    m_sessionTracklist.getPlayedAssets(played);
    // The track details must be in the list before the file is written below. A track whose
    // properties can't be read is passed over here but not taken out of the list.
    for (const AssetResID& track : played) {
        AssetProperties properties(true);
        if (m_assetMgr.getAssetProperties(track, properties))
            m_sessionTracklist.updateTrackInfo(properties);
    }
    // Without folders no file is written, yet the list is still closed.
    if (m_folders) {
        const String path = zo::vekit::joinPath(
            m_folders->getHistoryPath(), zo::vekit::replaceFileExtension(m_sessionId.toString(), String("xml")));
        m_sessionTracklist.writeHistoryPlaylist(path, m_sessionId);
    }
    m_tracklistPeriod = 0;
    m_assetMgr.removeMissingTracks();
}

} // namespace zo::kesk
