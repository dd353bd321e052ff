// Opening a track on a deck: the storage gate, decoding and analysis
// requests, the clip, and the clips that waited for the decoding.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/records/CuePoint.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/decks/DeckLoadingLink.h"
#include "core/session_manager/decks/DeckTransport.h"
#include "core/session_manager/decks/DecksSessionLink.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// addClipToDeck ignores a further clip once a deck holds this many.
constexpr size_t kMaxClipsPerDeck = 10;
// Kept free on the data root besides a decoded track (MiB).
constexpr int64_t kStorageReserveMiB = 400;
// 16-bit stereo at 44100 Hz.
constexpr int64_t kDecodedBytesPerSecond = 176400;

// Gives 16 upper-case hex digits, high half first. The id is printed in two halves because
// unsigned long has only 32 bits on some platforms. 0x10000002A becomes 000000010000002A.
String openingHexId(uint64_t id)
{
    return String::format(
        "%08lX%08lX", static_cast<unsigned long>(id >> 32), static_cast<unsigned long>(id & 0xFFFFFFFFu));
}
} // namespace

// The division drops the fraction: 300 seconds are 52920000 bytes, which gives 50 MiB. Zero
// seconds give 0.
int64_t DeckLoader::decodedSizeMiB(int64_t seconds)
{
    // 64-bit: a long recording would overflow 32 bits and pass the test.
    return seconds * kDecodedBytesPerSecond / (1024 * 1024);
}

// Marks the track as the deck's own first, then either queues the decoding or checks the analysis,
// and adds the clip at the end in both cases. A null track changes nothing. An unknown deck id
// does not stop the import or the analysis; only the steps on the deck itself are skipped.
void DeckLoader::openAssetOnDeck(const AssetResID& track, uint32_t deckId)
{
    if (track.isNull())
        return;
    AssetProperties properties(true);
    m_assets.getAssetProperties(track, properties);
    m_assets.forwardSoundCloudResID(track);
    m_link.requestCoverArt(track);

    // One of three conditions is enough: the sampler still has the cached file waiting to be
    // closed, the library says the track needs caching, or it is a SoundCloud track while stream
    // loads are pending.
    const bool needsDecoding
        = m_services.engine().Sampler().IsFilePendingClose(m_assets.getAssetCachePath(properties.m_persistentID))
        || m_assets.needsCaching(track) || (track.restype == kResTypeSoundCloudTrack && m_link.hasPendingStreamLoads());
    // The cache check names the decoded file in the library on a track's
    // first load; the import needs that name.
    if (properties.getCacheFilePath().isEmpty())
        m_assets.getAssetProperties(track, properties);
    DeckController* deck = m_services.findDeck(deckId);
    // Must be set before the decoding ends: reopenAwaitedClips finds the waiting decks by
    // comparing this track with the decoded one.
    if (deck)
        deck->setLoadedTrack(track);
    m_transport.forgetAwaitedPlay(deckId); // a play pressed for the track it replaces
    SongLibProcess* processor = m_link.songProcessor();
    if (needsDecoding) {
        const int64_t size = decodedSizeMiB(properties.getDurationSeconds());
        // Refuses when the decoded size would use up all that is free beyond the reserve. A 300
        // second track counts as 50 MiB, so 450 MiB free is refused (50 >= 50) and 451 MiB passes.
        if (size >= m_link.freeStorageMiB() - kStorageReserveMiB) {
            // The refused load returns before addClipToDeck, so the deck is emptied here instead
            // of keeping the previous track's clips.
            if (deck)
                deck->getPlayer()->ClearClipAssets();
            UIMessage refused(kUIMsgLowMemory);
            refused.set(UIKey::kDeckId, static_cast<int>(deckId));
            m_services.postUIMessage(refused);
            SettingsMgr* settings = m_services.settings();
            // A non-zero setting silences only this warning; the low-memory message above is
            // posted either way. Without a settings manager the warning is shown.
            if (!settings || settings->getInt("lowmemory", 0) == 0) {
                UIMessage notice(kUIMsgNotifyWarning);
                notice.set(UIKey::kText, String("lowmemory"));
                notice.set(UIKey::kEnable, true);
                m_services.postUIMessage(notice);
            }
            m_services.postUIMessageId(kUIMsgDecksChanged);
            m_link.postTrackInfo(AssetResID(), false);
            return;
        }
        zo::vekit::logMessage("Pushed asset number %d on the loader\n", track.resid);
        // Position 0 stands in when no deck has the id.
        int position = deck ? deck->getPlayer()->GetDeckIndex() : 0;
        // A copy still being written (its header not final yet) is not
        // decoded again: that would start its file anew under the deck
        // playing it. The clip shares the sample being written.
        if (processor && !m_services.engine().Sampler().IsTrackBeingCached(track))
            processor->queueImport(properties, position);
        // Posted even when no import was queued because the track is already being cached, so the
        // screens start from zero progress in both cases.
        UIMessage progress(kUIMsgDeckAnalysisProgress);
        progress.set(UIKey::kResourceId, track.resid);
        progress.set(UIKey::kResourceType, track.restype);
        progress.set(UIKey::kFloatValue, 0.0f);
        progress.set(UIKey::kEnable, false);
        m_services.postUIMessage(progress);
    } else {
        TrackAnalysisInfo analysis;
        // The audio is ready here, so only the tempo can be missing. Both a failed lookup and an
        // analysis without an automatic BPM count as missing.
        if (!m_assets.getAnalysisInfo(track, analysis) || !analysis.hasAutoBPM()) {
            // The profile file is named after the guid for a SoundCloud track and after the hex
            // form of the persistent id for the others.
            const String name = track.restype == kResTypeSoundCloudTrack ? properties.m_guid
                                                                         : openingHexId(properties.m_persistentID);
            const auto& folders = m_services.folders();
            TrackAnalysisInfo profile;
            const String path = folders
                ? String((std::string(folders->getProfilesPath().c_str()) + "/" + assetMetadataFileName(name).c_str())
                             .c_str())
                : String();
            // The profile is read only to see whether it holds a BPM; the link is then told just
            // the track. Without folders the path stays empty and the first test keeps it from
            // being read. If no usable profile is found, the track is analysed anew.
            if (folders && readAssetAnalysisFile(path, profile) && profile.hasAutoBPM()) {
                zo::logger::Logger::instance().logf("SESSIONMGR: Found Quick Profile for %s\n", name.c_str());
                m_link.onTrackAnalysed(track);
            } else if (processor) {
                processor->analyseNow(properties);
            }
        }
    }
    // Also runs while the decoding is pending. If the player does not hold the track afterwards,
    // reopenAwaitedClips tries again later.
    addClipToDeck(track, deckId);
    if (!needsDecoding) {
        for (DeckController* other : m_services.deckControllers())
            other->getPlayer()->FlagAssetModified(track);
        m_assets.touchCachedAsset(track);
        reopenSharedTrackStreams(track);
    }
}

// Does nothing for a missing deck, a track the player already has, or a full deck. It returns no
// result, so callers that need to know ask the player with HasAsset.
void DeckLoader::addClipToDeck(const AssetResID& track, uint32_t deckId)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    if (player->HasAsset(track) || player->GetClipCount() >= kMaxClipsPerDeck)
        return;
    AssetProperties properties(true);
    m_assets.getAssetProperties(track, properties);
    TrackAnalysisInfo analysis;
    m_assets.getAnalysisInfo(track, analysis);
    uint64_t numericId = properties.m_persistentID;
    // For these types the number comes from the guid read as hexadecimal. strtoull stops at the
    // first character that is not a hex digit and gives 0 when there is none at the start.
    if (track.restype == kResTypeSoundCloudTrack || track.restype == kResTypeRecommendedSoundCloud)
        numericId = std::strtoull(properties.m_guid.c_str(), nullptr, 16);
    // Static, so the address passed to AddClip stays valid after this function returns.
    static const SampleInfo kEmptyClip {};
    // A zero or negative duration is passed as 0; casting a negative one straight to unsigned
    // would make it a huge length.
    const int32_t seconds = properties.getDurationSeconds();
    player->AddClip(track, properties.getCacheFilePath(), 0, numericId, analysis, &kEmptyClip, m_session.masterClock(),
        seconds > 0 ? static_cast<unsigned>(seconds) : 0u);
    m_services.postUIMessageId(kUIMsgDecksChanged);
}

// Gives the track to the decks that were loaded with it but do not hold it yet. The same track can
// be waiting on several decks, so the loop does not stop at the first. Decks that have since been
// given another track are skipped.
void DeckLoader::reopenAwaitedClips(const AssetResID& track)
{
    if (track.isNull())
        return;
    bool reopened = false;
    for (DeckController* deck : m_services.deckControllers()) {
        DeckPlayer* player = deck->getPlayer();
        if (deck->getLoadedTrack() != track || player->HasAsset(track))
            continue;
        addClipToDeck(track, player->GetDeckId());
        // Asked again because addClipToDeck can decline without saying so; cues and playback are
        // touched only once the clip is really there.
        if (player->HasAsset(track)) {
            // Cues tapped before the audio came had no track to be stored
            // with: they take the pads the track's own cues leave free.
            zo::vekit::SimplePtrArray<CuePoint*> tapped;
            // Must be copied before applyTrackCues puts the track's own cues on the player, or the
            // tapped ones could no longer be told apart.
            if (player->AreCuesChanged())
                player->CopyHotCues(tapped);
            m_link.applyTrackCues(player);
            if (!tapped.empty()) {
                keepTappedCues(*player, tapped);
                m_link.saveTrackCues(player);
            }
            reopened = true;
            // Forgetting the awaited play also tells whether there was one, so a play pressed
            // while waiting starts the deck once. It comes after the cues are in place.
            if (m_transport.forgetAwaitedPlay(player->GetDeckId()))
                m_transport.playDeck(player->GetDeckId());
        }
    }
    if (reopened) {
        // The track's info went out with the load, while the screens still
        // showed these decks empty: they take it only for a deck's own track.
        m_link.postTrackInfo(track, false);
        reopenSharedTrackStreams(track);
    }
}

// Merges the tapped cues into the track's own, which win on a shared pad: with a stored cue on pad
// 2 and taps on pads 2 and 3, only the tap on pad 3 is added. Call it after the track's cues have
// been applied, as the free pads are judged by what the player holds.
void DeckLoader::keepTappedCues(DeckPlayer& player, const zo::vekit::SimplePtrArray<CuePoint*>& tapped)
{
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    player.CopyHotCues(cues);
    for (const CuePoint* cue : tapped) {
        CuePoint* taken = nullptr;
        // A fresh copy goes into the new array, which takes ownership of it; the tapped array
        // keeps its own objects.
        if (cue && !player.FindHotCue(cue->m_hotCueIndex, taken))
            zo::vekit::addOwned(cues, std::make_unique<CuePoint>(*cue));
    }
    player.SetHotCues(cues);
}

// Makes two decks with the same track share one sample stream. The track is taken from the
// players, and with other than two decks nothing happens.
void DeckLoader::reopenSharedTrackStreams(const AssetResID&)
{
    const auto& decks = m_services.deckControllers();
    if (decks.count() != 2)
        return;
    const uint64_t first = decks.get(0)->getPlayer()->GetAssetResID();
    // 0 means no asset, so two empty decks do not count as sharing a track.
    if (first == 0 || first != decks.get(1)->getPlayer()->GetAssetResID())
        return;
    // Unpacks the 64-bit id, low half first: 0x200000005 gives 5 and 2.
    const AssetResID track(static_cast<int32_t>(first & 0xFFFFFFFFu), static_cast<int32_t>(first >> 32));
    m_services.engine().Sampler().ShareSampleStream(track);
}

} // namespace zo::kesk
