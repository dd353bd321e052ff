// A finished analysis arriving for a track: the profile file is merged into
// the library and the decks holding the track take it over.

#include "core/session_manager/library/AnalysisResults.h"

#include <map>

#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/history/TrackSimilarity.h"
#include "core/library/records/AssetProperties.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/library/AnalysisResultsLink.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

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

AnalysisResults::AnalysisResults(SessionServices& services, AssetMgr& assets, AnalysisResultsLink& link)
    : m_services(services)
    , m_assets(assets)
    , m_link(link)
{
}

void AnalysisResults::markUnplayable(const AssetResID& track)
{
    AssetProperties properties(true);
    if (!m_assets.getAssetProperties(track, properties) || !properties.isAvailable())
        return;
    properties.setAvailable(false);
    m_assets.updateAssetProperties(properties);
    m_link.postTrackInfo(track, false);
}

void AnalysisResults::onTrackAnalysed(const AssetResID& track)
{
    const auto& folders = m_services.folders();
    AssetProperties properties(true);
    if (!folders || !m_assets.getAssetProperties(track, properties))
        return;
    const TrackAnalysisInfo old = properties.getAnalysisInfo();
    const bool streamed = track.restype == kResTypeSoundCloudTrack;
    if (old.isComplete() && !streamed)
        return;
    const String base = analysisBaseName(track, properties);
    TrackAnalysisInfo analysis;
    if (base.isEmpty()
        || !readAssetAnalysisFile(
            zo::vekit::joinPath(folders->getProfilesPath(), assetMetadataFileName(base)), analysis))
        return;

    analysis.copyUserValues(old);
    analysis.setResID(track);
    properties.setAnalysisInfo(analysis, false);
    properties.touchModificationTime();
    properties.setAuthorType(2);
    m_assets.updateAssetProperties(properties);
    m_link.postTrackInfo(track, false);
    const std::map<String, String> event { { String("TrackSource"), String(streamed ? "SoundCloud" : "Local") },
        { String("DateTimeStamp"), DateTime::getCurrentTimestampText(true) } };
    Analytics::logEvent(String("Analysis Done"), event, false);

    if (old.hasAutoBPM())
        return;
    const String transients = zo::vekit::joinPath(folders->getProfilesPath(), assetTransientsFileName(base));
    const auto& decks = m_services.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i) {
        DeckController* deck = decks.get(i);
        DeckPlayer* player = deck->getPlayer();
        player->SetAssetProperties(analysis);
        if (!player->HasAsset(track))
            continue;
        const uint32_t deckId = player->GetDeckId();
        if (player->IsSyncOn()) {
            // A playing reference settles the tempo the load left open.
            if (player->IsPlaying() && m_link.isSyncReference(deckId)) {
                player->EnableSync(m_link.getMasterTick(), &m_link.syncClock());
                m_link.setAdoptTempo(false);
                m_link.setAdoptOnPlay(false);
            }
            m_link.setDeckSync(deckId, true);
        }
        if (deck->getTouchMode() == kDeckModeFreeze) {
            // `kCmdDeckAction65` keys: beat-jump count, re-centre the freeze grid.
            Command recentre(kCmdDeckAction65);
            recentre.setParam(CommandKey::kSteps, 0);
            recentre.setParam(Command::kKeyDeckPosition, player->GetDeckIndex());
            recentre.setParam(CommandKey::Freeze::kByButton, false);
            recentre.setParam(CommandKey::Freeze::kAtPlay, true);
            m_link.runCommand(recentre);
        }
        UIMessage message(kUIMsgDeckTransientsFile);
        message.set(UIKey::kDeckId, static_cast<int>(deckId));
        message.set(UIKey::kText, transients);
        m_services.postUIMessage(message);
    }
}

} // namespace zo::kesk
