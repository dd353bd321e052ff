// A finished analysis arriving for a track: the profile file is merged into
// the library and the decks holding the track take it over.

#include <map>

#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/history/TrackSimilarity.h"
#include "core/library/records/AssetProperties.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr int kFrozenTouchMode = 6;
// Command 65 keys: beat-jump count, re-centre the freeze grid.

// The base name of a track's files in the profiles folder: the text id of
// a streamed track, the persistent id in hexadecimal of a library track.
String analysisBaseName(const AssetResID& track, const AssetProperties& properties)
{
    // A streamed track's id comes from the service: only plain letters and
    // digits may name a file in the profiles folder.
    if (track.restype == kResTypeSoundCloudTrack)
        return TrackSimilarity::isPlainIdText(properties.m_guid) ? properties.m_guid : String();
    if (track.restype != kResTypeLocal)
        return String();
    return String::format("%08lX%08lX", static_cast<unsigned long>(properties.m_persistentID >> 32),
        static_cast<unsigned long>(properties.m_persistentID & 0xFFFFFFFFu));
}
} // namespace

void SessionMgr::markUnplayable(const AssetResID& track)
{
    AssetProperties properties(true);
    if (!m_assetMgr.getAssetProperties(track, properties) || !properties.isAvailable())
        return;
    properties.setAvailable(false);
    m_assetMgr.updateAssetProperties(properties);
    postTrackInfo(track, false);
}

void SessionMgr::onTrackAnalysed(const AssetResID& track)
{
    AssetProperties properties(true);
    if (!m_folders || !m_assetMgr.getAssetProperties(track, properties))
        return;
    const TrackAnalysisInfo old = properties.getAnalysisInfo();
    const bool streamed = track.restype == kResTypeSoundCloudTrack;
    if (old.isComplete() && !streamed)
        return;
    const String base = analysisBaseName(track, properties);
    TrackAnalysisInfo analysis;
    if (base.isEmpty()
        || !readAssetAnalysisFile(
            zo::vekit::joinPath(m_folders->getProfilesPath(), assetMetadataFileName(base)), analysis))
        return;

    analysis.copyUserValues(old);
    analysis.setResID(track);
    properties.setAnalysisInfo(analysis, false);
    properties.touchModificationTime();
    properties.setAuthorType(2);
    m_assetMgr.updateAssetProperties(properties);
    postTrackInfo(track, false);
    const std::map<String, String> event { { String("TrackSource"), String(streamed ? "SoundCloud" : "Local") },
        { String("DateTimeStamp"), DateTime::getCurrentTimestampText(true) } };
    Analytics::logEvent(String("Analysis Done"), event, false);

    if (old.hasAutoBPM())
        return;
    const String transients = zo::vekit::joinPath(m_folders->getProfilesPath(), assetTransientsFileName(base));
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckController* deck = m_decks.get(i);
        DeckPlayer* player = deck->getPlayer();
        player->SetAssetProperties(analysis);
        if (!player->HasAsset(track))
            continue;
        const uint32_t deckId = player->GetDeckId();
        if (player->IsSyncOn()) {
            // A playing reference settles the tempo the load left open.
            if (player->IsPlaying() && m_master->isSyncReference(deckId)) {
                player->EnableSync(getMasterTick(), &m_master->clock());
                m_master->setAdoptTempo(false);
                m_master->setAdoptOnPlay(false);
            }
            m_master->setDeckSync(deckId, true);
        }
        if (deck->getTouchMode() == kFrozenTouchMode) {
            Command recentre(kCmdDeckAction65);
            recentre.setParam(CommandKey::kSteps, 0);
            recentre.setParam(Command::kKeyDeckPosition, player->GetDeckIndex());
            recentre.setParam(CommandKey::Freeze::kByButton, false);
            recentre.setParam(CommandKey::Freeze::kAtPlay, true);
            handleCommand(recentre);
        }
        UIMessage message(kUIMsgDeckTransientsFile);
        message.setInt("deckid", static_cast<int>(deckId));
        message.setString("textstring", transients);
        postUIMessage(message);
    }
}

} // namespace zo::kesk
