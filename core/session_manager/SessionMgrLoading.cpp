// Opening a track on a deck: the storage gate, decoding and analysis
// requests, the clip, and the load command.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/audio/sampler/SynthEngine.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Loading starts in openAssetOnDeck, which decides from the asset manager, the sampler and the
// pending streams whether the track must be decoded first. A track that needs decoding has to pass
// a free-space test before its import is queued; one already decoded needs at most an analysis.
// Both paths end in addClipToDeck, so the deck gets its clip without waiting for the import. A
// refused track leaves earlier, with its deck cleared and no clip added.
constexpr size_t kMaxClipsPerDeck = 10;
// Kept free on the data root besides a decoded track (MiB).
constexpr int64_t kStorageReserveMiB = 400;
// 16-bit stereo at 44100 Hz.
constexpr int64_t kDecodedBytesPerSecond = 176400;

// The id is split into two 32-bit halves because the width of unsigned long differs between
// platforms. Each half is zero-padded to 8 digits, so 0x1A2B3C4D5 becomes "00000001A2B3C4D5".
String hexId(uint64_t id)
{
    return String::format(
        "%08lX%08lX", static_cast<unsigned long>(id >> 32), static_cast<unsigned long>(id & 0xFFFFFFFFu));
}
} // namespace

// The division comes last and rounds down: 300 s gives 52,920,000 bytes, or 50 MiB. In 32 bits the
// product would overflow from 12,174 s on, a little under three and a half hours.
int64_t SessionMgr::decodedSizeMiB(int64_t seconds)
{
    // 64-bit: a long recording would overflow 32 bits and pass the test.
    return seconds * kDecodedBytesPerSecond / (1024 * 1024);
}

void SessionMgr::openAssetOnDeck(const AssetResID& track, uint32_t deckId)
{
    if (track.isNull())
        return;
    AssetProperties properties(true);
    m_assetMgr.getAssetProperties(track, properties);
    m_assetMgr.forwardSoundCloudResID(track);
    if (m_coverArt)
        m_coverArt->requestCoverArt(track, false);

    // One reason is enough: the sampler still has the decoded file waiting to be closed, the asset
    // manager asks for caching, or a SoundCloud track is opened while some stream load, not
    // necessarily its own, is pending.
    const bool needsDecoding
        = m_engine.Sampler().IsFilePendingClose(m_assetMgr.getAssetCachePath(properties.m_persistentID))
        || m_assetMgr.needsCaching(track)
        || (track.restype == kResTypeSoundCloudTrack && !m_streaming->pendingStreamLoads().empty());
    // The cache check names the decoded file in the library on a track's
    // first load; the import needs that name.
    if (properties.getCacheFilePath().isEmpty())
        m_assetMgr.getAssetProperties(track, properties);
    // There may be no deck for this id, so each use below tests the pointer; the import still goes
    // ahead without one.
    DeckController* deck = findDeck(deckId);
    if (deck)
        deck->setLoadedTrack(track);
    std::erase(m_playsAwaitingClip, deckId); // a play pressed for the track it replaces
    if (needsDecoding) {
        const int64_t size = decodedSizeMiB(properties.getDurationSeconds());
        // The limit is what remains after the reserve, and meeting it exactly is a refusal. With
        // 450 MiB free the limit is 50, so a 300 s track (50) is refused and a 297 s one (49)
        // passes.
        if (size >= m_freeStorageMiB - kStorageReserveMiB) {
            if (deck)
                deck->getPlayer()->ClearClipAssets();
            UIMessage refused(kUIMsgTrackTooLarge);
            refused.setInt("deckid", static_cast<int>(deckId));
            postUIMessage(refused);
            // The notice is posted until "lowmemory" holds a non-zero value, which markFeatureSeen
            // stores when called with that key. Without settings it comes with each refusal.
            if (!m_settings || m_settings->getInt("lowmemory", 0) == 0) {
                UIMessage notice(kUIMsgStorageNotice);
                notice.setString("textstring", String("lowmemory"));
                notice.setBool("enable", true);
                postUIMessage(notice);
            }
            postUIMessageId(kUIMsgDecksChanged);
            postTrackInfo(AssetResID(), false);
            // Leaving here skips both the import and addClipToDeck.
            return;
        }
        zo::logger::Logger::instance().logf("Pushed asset number %d on the loader\n", track.resid);
        int position = deck ? deck->getPlayer()->GetDeckIndex() : 0;
        if (m_songProcessor)
            m_songProcessor->queueImport(properties, position);
        UIMessage progress(kUIMsgDeckAnalysisProgress);
        progress.setInt("resid", track.resid);
        progress.setInt("restype", track.restype);
        progress.setFloat("fvalue", 0.0f);
        progress.setBool("enable", false);
        postUIMessage(progress);
    } else {
        // The audio is ready, so only the analysis can be missing. A result without an automatic
        // BPM counts as missing too.
        TrackAnalysisInfo analysis;
        if (!m_assetMgr.getAnalysisInfo(track, analysis) || !analysis.hasAutoBPM()) {
            // Profile files are named after the guid for SoundCloud tracks and after the 16-digit
            // hex id for the rest.
            const String name
                = track.restype == kResTypeSoundCloudTrack ? properties.m_guid : hexId(properties.m_persistentID);
            TrackAnalysisInfo profile;
            const String path = m_folders
                ? String((std::string(m_folders->getProfilesPath().c_str()) + "/" + assetMetadataFileName(name).c_str())
                             .c_str())
                : String();
            // A profile that already has a BPM spares the track a new analysis. The folders are
            // tested again because the path is empty without them.
            if (m_folders && readAssetAnalysisFile(path, profile) && profile.hasAutoBPM()) {
                zo::logger::Logger::instance().logf("SESSIONMGR: Found Quick Profile for %s\n", name.c_str());
                onTrackAnalysed(track);
            } else if (m_songProcessor) {
                m_songProcessor->analyseNow(properties);
            }
        }
    }
    addClipToDeck(track, deckId);
    // All decks are told, since the same track may be on several. This follows addClipToDeck so
    // that the flag reaches the new clip as well.
    if (!needsDecoding) {
        for (size_t i = 0; i < m_decks.count(); ++i)
            m_decks.get(i)->getPlayer()->FlagAssetModified(track);
        m_assetMgr.touchCachedAsset(track);
        reopenSharedTrackStreams(track);
    }
}

// Does nothing when the deck is unknown, already has the track or holds 10 clips; the
// decks-changed message is posted only after a clip was handed over.
void SessionMgr::addClipToDeck(const AssetResID& track, uint32_t deckId)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    if (player->HasAsset(track) || player->GetClipCount() >= kMaxClipsPerDeck)
        return;
    AssetProperties properties(true);
    m_assetMgr.getAssetProperties(track, properties);
    TrackAnalysisInfo analysis;
    m_assetMgr.getAnalysisInfo(track, analysis);
    // SoundCloud tracks take their number from the guid read as hexadecimal; strtoull gives 0 when
    // the text doesn't start with a hex number.
    uint64_t numericId = properties.m_persistentID;
    if (track.restype == kResTypeSoundCloudTrack || track.restype == kResTypeRecommendedSoundCloud)
        numericId = std::strtoull(properties.m_guid.c_str(), nullptr, 16);
    // Static, so the address passed to AddClip stays valid after this method returns.
    static const SampleInfo kEmptyClip {};
    const int32_t seconds = properties.getDurationSeconds();
    // A negative duration becomes 0 here, as the cast to unsigned would turn it into a huge
    // length.
    player->AddClip(track, properties.getCacheFilePath(), 0, numericId, analysis, &kEmptyClip, m_masterClock,
        seconds > 0 ? static_cast<unsigned>(seconds) : 0u);
    postUIMessageId(kUIMsgDecksChanged);
}

} // namespace zo::kesk
