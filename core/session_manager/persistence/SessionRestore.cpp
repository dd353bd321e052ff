#include "core/session_manager/persistence/SessionRestore.h"

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "core/library_manager/AssetMgr.h"
#include "core/net/NetworkStatus.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/persistence/RestoreLink.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/DeckTouchMode.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr int kRestoreFilterSlot = 4;
// The effect types a slot can hold.
constexpr int kRestoreFirstEffectType = 1;
constexpr int kRestoreLastEffectType = 29;
constexpr float kRestoreDefaultBpm = 120.0f;
// The collection sync's provider state when the cloud can be used.
constexpr int kRestoreSyncAvailable = 2;

bool isRestorePosition(int position)
{
    return position == 0 || position == 1;
}

void logRestore(const char* format, const char* detail)
{
    zo::logger::Logger::instance().logf(format, detail);
}

String restoreUidText(uint64_t uid)
{
    return String::format(
        "%08lX%08lX", static_cast<unsigned long>(uid >> 32), static_cast<unsigned long>(uid & 0xFFFFFFFFu));
}

// A SoundCloud id as the library keys it: hexadecimal without leading zeros.
String restoreSoundCloudIdText(uint64_t uid)
{
    std::string text = restoreUidText(uid).c_str();
    const size_t first = text.find_first_not_of('0');
    return String(first == std::string::npos ? "" : text.substr(first).c_str());
}

} // namespace

SessionRestore::SessionRestore(SessionServices& session, AssetMgr& assets, SessionFile& file, RestoreLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_file(file)
    , m_link(link)
{
}

void SessionRestore::restoreWhenLibraryReady()
{
    if (!m_handingSongsOver) {
        if (!m_link.syncSongLibrary()) {
            // The merge goes on over frames (a few milliseconds each, and the
            // disk's work): the decks' tracks may be among those it gives back,
            // so the restore waits for it, a frame at a time.
            m_restorePending = true;
            return;
        }
        m_link.transferSongItems();
        m_handingSongsOver = true;
    }
    // The tracks take their files' paths from the songs handed on, a share
    // a frame: the decks wait for them.
    if (!m_link.songItemsHandedOver()) {
        m_restorePending = true;
        return;
    }
    m_handingSongsOver = false;
    m_assets.loadPlaylistFiles();
    m_link.selectCruisePlaylist(String("cruisetest"));
    m_session.postUIMessageId(kUIMsgLibraryReady);
    m_link.postLibraryNotices();
    m_link.postWhatsNew();
    UIMessage genres(kUIMsgPlaylistsExist);
    genres.set(UIKey::kEnable, m_assets.hasGenres());
    m_session.postUIMessage(genres);
    if (!m_file.isSessionRestored())
        restoreSession();
    m_link.checkConnectedDevices();
    SettingsMgr* settings = m_session.settings();
    if (m_link.getCollectionSyncState() == kRestoreSyncAvailable && settings->getInt("Graceful Shutdown", 1) == 0)
        m_link.startFirstTimeSync(0);
    settings->setInt("Graceful Shutdown", 0);
    m_restorePending = false;
}

void SessionRestore::restoreSession()
{
    MixSet& mixSet = m_session.mixSet();
    m_link.clearDecksForRestore();
    m_link.resetMasterTempo(kRestoreDefaultBpm);
    mixSet.m_bpm = kRestoreDefaultBpm;

    SimplePtrArray<Snapshot*> snapshots;
    if (m_file.readSessionFile(snapshots)) {
        m_link.keepSavedTempo();
        if (!std::isfinite(mixSet.m_bpm) || mixSet.m_bpm <= 0.0f) {
            logRestore("Session file: %s tempo, 120 BPM used\n", "no usable");
            mixSet.m_bpm = kRestoreDefaultBpm;
        }
        // Loading a deck adopts its track's tempo; the saved tempo wins.
        const float savedBpm = mixSet.m_bpm;
        restoreSavedDecks(snapshots);
        mixSet.m_bpm = savedBpm;
        m_link.setMasterTempo(savedBpm, 1);
    }
    snapshots.clear();

    for (int position = 0; position < 2; ++position)
        if (!m_session.findDeckAtPosition(position))
            m_link.loadTrack(position, AssetResID(), nullptr);
    postRestoredState();
    // The play history was read with the library, off this thread: the frames take it.
    m_link.recoverUnfinishedRecording(m_link.recoverKilledTracklist());
    m_link.checkLowStorage();
    m_file.setSessionRestored(true);
}

bool SessionRestore::savedDecksAreKnown() const
{
    const String path = m_file.sessionFilePath();
    struct stat info { };
    // No file, or one restoreSession refuses: two empty decks, known now.
    if (!m_session.folders() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size > SessionFile::kMaxSessionFileBytes)
        return true;
    MixSet scratch;
    SimplePtrArray<Snapshot*> snapshots;
    if (!readSetFile(path, scratch, snapshots))
        return true;
    bool saved[2] = { false, false };
    bool known[2] = { false, false };
    for (const Snapshot* snapshot : snapshots) {
        SnapshotDeckState state;
        snapshot->getDeckState(state);
        if (!isRestorePosition(state.deckPosition))
            continue;
        saved[state.deckPosition] = true;
        known[state.deckPosition] = known[state.deckPosition] || isPlayableNow(*snapshot);
    }
    return saved[0] == known[0] && saved[1] == known[1];
}

bool SessionRestore::isPlayableNow(const Snapshot& snapshot) const
{
    ClipData clip;
    if (!mayRestoreTrack(snapshot) || !snapshot.getClip(0, clip))
        return false;
    if (clip.asset.restype == kResTypeSoundCloudTrack)
        return true;
    // A music-folder track's file is known from the scan only: before it, a
    // deck plays the track from its decoded copy alone.
    const auto database = m_assets.database();
    int32_t index = 0;
    return database && database->getIndexByPersistentID(m_assets.currentTrackID(clip.uid), index)
        && !m_assets.needsCaching(AssetResID(index, kResTypeLocal));
}

void SessionRestore::restoreSavedDecks(const SimplePtrArray<Snapshot*>& snapshots)
{
    // Each deck position gets the last of its snapshots that restores a
    // track (a file holds one per deck; one written otherwise may hold
    // many, and each is looked at once).
    std::vector<const Snapshot*> byPosition[2];
    size_t elsewhere = 0;
    for (const Snapshot* snapshot : snapshots) {
        SnapshotDeckState state;
        snapshot->getDeckState(state);
        if (isRestorePosition(state.deckPosition))
            byPosition[state.deckPosition].push_back(snapshot);
        else
            ++elsewhere;
    }
    if (elsewhere > 0)
        logRestore("Session file: %s skipped\n",
            String::format("%zu snapshots of deck positions other than 0 and 1", elsewhere).c_str());
    MixSet& mixSet = m_session.mixSet();
    const float savedBpm = mixSet.m_bpm;
    size_t gone = 0;
    // The positions whose saved track is gone and that no other snapshot
    // gave a track.
    std::vector<int> leftEmpty;
    for (int position = 0; position < 2; ++position) {
        const auto& candidates = byPosition[position];
        size_t goneHere = 0;
        for (auto candidate = candidates.rbegin(); candidate != candidates.rend(); ++candidate) {
            ClipData clip;
            if (!(*candidate)->getClip(0, clip))
                continue; // a deck saved empty: nothing is missing
            if (!mayRestoreTrack(**candidate)) {
                ++goneHere;
                continue;
            }
            mixSet.m_bpm = savedBpm;
            restoreDeck(**candidate);
            if (m_session.findDeckAtPosition(position))
                break;
        }
        gone += goneHere;
        if (goneHere > 0 && !m_session.findDeckAtPosition(position))
            leftEmpty.push_back(position);
    }
    if (gone == 0)
        return;
    std::string outcome = "each such deck came back from an earlier snapshot";
    if (leftEmpty.size() == 2)
        outcome = "the decks at positions 0 and 1 start empty";
    else if (leftEmpty.size() == 1)
        outcome = "the deck at position " + std::to_string(leftEmpty.front()) + " starts empty";
    logRestore("Session file: %s\n",
        String::format("the tracks of %zu snapshots are no longer in the library; %s", gone, outcome.c_str()).c_str());
}

void SessionRestore::postRestoredState()
{
    UIMessage crossfader(kUIMsgCrossfader);
    crossfader.set(UIKey::kCrossfader, m_session.mixSet().getCrossfader());
    m_session.postUIMessage(crossfader);
    m_session.postUIMessageId(kUIMsgSessionLoaded);
    m_session.postUIMessageId(kUIMsgDecksChanged);
    const auto& decks = m_session.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i) {
        const DeckPlayer* player = decks.get(i)->getPlayer();
        UIMessage drift(kUIMsgDeckDriftMode);
        drift.set(UIKey::kDeckId, static_cast<int>(player->GetDeckId()));
        drift.set(UIKey::kEnable, player->IsDriftModeOn());
        m_session.postUIMessage(drift);
    }
}

bool SessionRestore::mayRestoreTrack(const Snapshot& snapshot) const
{
    ClipData clip;
    if (!snapshot.getClip(0, clip))
        return false;
    // A local track is looked up by its index alone: a file of thousands of
    // snapshots then costs no track record (nor log line) for each one gone.
    const auto database = m_assets.database();
    int32_t index = 0;
    return clip.asset.restype == kResTypeSoundCloudTrack || !database
        || database->getIndexByPersistentID(m_assets.currentTrackID(clip.uid), index);
}

void SessionRestore::restoreDeck(const Snapshot& snapshot)
{
    SnapshotDeckState state;
    snapshot.getDeckState(state);
    ClipData clip;
    if (!snapshot.getClip(0, clip))
        return;
    if (!isRestorePosition(state.deckPosition)) {
        logRestore("Session file: a deck at position %s skipped\n", String::format("%d", state.deckPosition).c_str());
        return;
    }
    AssetProperties properties(true);
    const bool soundCloud = clip.asset.restype == kResTypeSoundCloudTrack;
    // A local track's file may have moved since the set was saved: its
    // track has the new path's id.
    const uint64_t uid = soundCloud ? clip.uid : m_assets.currentTrackID(clip.uid);
    const String idText = soundCloud ? restoreSoundCloudIdText(uid) : restoreUidText(uid);
    const bool found = soundCloud ? m_assets.findAssetByText(idText, properties, kResTypeSoundCloudTrack)
                                  : m_assets.findAsset(uid, properties, kResTypeLocal);
    if (!found || properties.m_resID.isNull()) {
        logRestore("Session file: track %s no longer in the library\n", idText.c_str());
        return;
    }
    if (soundCloud) {
        if (!NetworkStatus::isReachable()) {
            UIMessage browser(kUIMsgOpenBrowser);
            m_session.postDeferredUIMessage(browser, 3, true);
            return;
        }
        m_link.requestStreamedTrack(idText, properties.m_resID);
    }

    int loadedId = 0;
    m_link.loadTrack(state.deckPosition, properties.m_resID, &loadedId);
    DeckController* deck = m_session.findDeck(static_cast<uint32_t>(loadedId));
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    const uint32_t deckId = player->GetDeckId();
    const int position = state.deckPosition;
    const float bpm = m_session.mixSet().m_bpm;

    if (m_link.isSyncReference(deckId)) {
        const int64_t sample = m_session.engine().samplePosition.load(std::memory_order_acquire);
        m_link.adoptMasterClock(m_link.masterClock().WithBpm(sample, bpm));
        m_link.applyTempoToDeck(static_cast<int>(deckId), bpm, false);
    }
    if (state.keyLock == 0)
        m_link.setKeylockOverride(true);
    player->RestoreState(snapshot, position);
    // A deck saved looping was in the loop touch mode: back in it, the
    // beat-loop button ends the loop rather than setting a new one from the
    // nearest beat of the play position.
    if (player->IsLoopActive())
        deck->setTouchMode(kDeckModeLoop);
    player->SetSyncMode(&m_link.masterClock(), 0, player->IsSyncOn(), true);
    m_assets.history().m_mixer.syncFlags[static_cast<size_t>(position)] = player->IsSyncOn() ? 1 : 0;
    player->SetKeylock(m_link.masterClock(), state.keyLock != 0);

    std::vector<ClipData> clips;
    if (player->GetClipData(clips) && !clips.empty())
        player->SetClipData(static_cast<uint32_t>(clips.front().clipId), &clip);
    // Back where it was playing, paused: nothing starts by itself after a
    // restart. A track still being decoded takes the position with its clip.
    if (snapshot.m_playTime)
        player->SetPosition(*snapshot.m_playTime);

    restoreDeckEffects(snapshot, position);
    m_link.applyMixSetToEngine();
    for (int slot = 0; slot < 3; ++slot)
        m_link.postFxSlotState(deckId, slot, false);

    UIMessage keylock(kUIMsgKeylockState);
    keylock.set(UIKey::kDeckId, static_cast<int>(deckId));
    keylock.set(UIKey::kEnable, player->IsKeylockOn());
    m_session.postUIMessage(keylock);
    m_link.setHasFxSnapshot(position, state.effectSnapshotPresent != 0);
}

void SessionRestore::restoreDeckEffects(const Snapshot& snapshot, int position)
{
    Track* mixTrack = nullptr;
    if (!m_session.mixSet().findTrack(position, mixTrack))
        return;
    EffectSlot record;
    for (int i = 0; snapshot.getEffect(i, record); ++i) {
        const int slot = record.GetSlotIndex();
        if (slot < 0 || slot > kRestoreFilterSlot || record.GetType() < kRestoreFirstEffectType
            || record.GetType() > kRestoreLastEffectType) {
            logRestore("Session file: effect record %s skipped\n",
                String::format("slot %d type %d", slot, record.GetType()).c_str());
            continue;
        }
        if (i == 3) {
            // The filter keeps its own setting; only its amount comes back.
            EffectSlot filter;
            if (mixTrack->getEffect(kRestoreFilterSlot, filter)) {
                const float* own = filter.GetParameters();
                filter.Set(false, false, own[0], record.GetParameters()[1], own[1]);
                filter.SetSlotIndex(kRestoreFilterSlot);
                mixTrack->setEffect(filter);
            }
            continue;
        }
        record.SetLocked(false);
        record.SetOn(false);
        mixTrack->setEffect(record);
    }
}

} // namespace zo::kesk
