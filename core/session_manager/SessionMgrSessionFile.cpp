// The session file ("session.xml" in the private folder): what the user finds
// again after the program was suspended, quit or killed. Written when the
// program goes to the background, at its orderly end and by the periodic
// save; read once the music library is ready, deleted by the reset to
// defaults.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/UnfinishedSaves.h"
#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "core/net/NetworkStatus.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/session/NotificationFile.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileAside.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingItem.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Saves both decks, their effects and the tempo to the session file and brings them back.
// restoreSession reads the file, picks for each position the last snapshot that loads and hands it
// to restoreDeck; positions left over get an empty deck. Its last step sets m_restored, and
// writeSessionFile does not touch the file before that, so an early save cannot replace a session
// that was not yet read. collectSessionSnapshots builds what the file will hold. resetToDefaults
// deletes the file and starts over, along with the settings and the discovered features.
constexpr int kSessionFilterSlot = 4;
// The effect types a slot can hold.
constexpr int kSessionFirstEffectType = 1;
constexpr int kSessionLastEffectType = 29;
constexpr float kSessionDefaultBpm = 120.0f;
// The slots a snapshot keeps, in file order.
constexpr int kSessionSavedSlots[] = { 0, 1, 2, 4 };

// The format must hold exactly one %s, for detail. It is not a literal at the logging call, so a
// mismatch may pass unnoticed when compiling.
void logSessionFile(const char* format, const char* detail)
{
    zo::logger::Logger::instance().logf(format, detail);
}

// Always 16 digits: 0x1A2B becomes "0000000000001A2B". The halves are printed apart because
// unsigned long may have only 32 bits.
String sessionUidText(uint64_t uid)
{
    return String::format(
        "%08lX%08lX", static_cast<unsigned long>(uid >> 32), static_cast<unsigned long>(uid & 0xFFFFFFFFu));
}

// A SoundCloud id as the library keys it: hexadecimal without leading zeros.
String sessionSoundCloudIdText(uint64_t uid)
{
    // 0x1A2B ends as "1A2B", and 0 as an empty text, since no digit other than zero is found. The
    // pointer taken from substr stays valid until the String is built, as the temporary lives to
    // the end of the statement.
    std::string text = sessionUidText(uid).c_str();
    const size_t first = text.find_first_not_of('0');
    return String(first == std::string::npos ? "" : text.substr(first).c_str());
}

} // namespace

// m_folders must be set; the callers in this file check it first.
String SessionMgr::sessionFilePath() const
{
    return zo::vekit::joinPath(m_folders->getPrivatePath(), String(kSessionFileName));
}

// Returns true only when the mix and the snapshots were read. A file that does not exist is an
// ordinary first start and is not logged; one that is refused is logged and moved aside.
bool SessionMgr::readSessionFile(SimplePtrArray<Snapshot*>& snapshots)
{
    if (!m_folders)
        return false;
    removeUnfinishedSaves(
        m_folders->getPrivatePath(), [](const std::string& name) { return name == kSessionFileName; }, "SessionMgr");
    const std::string path = sessionFilePath().toStdString();
    struct stat info { };
    // lstat does not follow a symbolic link, so a link in the file's place is seen as a link and
    // refused as not regular.
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    // The tests run from cheap to costly and the first refusal ends them, so a file that is too
    // large is never parsed. A size of exactly kMaxSessionFileBytes is still accepted.
    const char* refusal = nullptr;
    if (!S_ISREG(info.st_mode))
        refusal = "not a regular file";
    else if (info.st_size > kMaxSessionFileBytes)
        refusal = "larger than a session file can be";
    else if (!readSetFile(sessionFilePath(), m_mixSet, snapshots))
        refusal = "not readable";
    if (refusal == nullptr)
        return true;
    // Kept aside before the next save writes the decks restored without it.
    const zo::vekit::FileAside aside = zo::vekit::moveFileAside(path);
    zo::logger::Logger::instance().logf("Session file %s %s (%lld bytes): two empty decks; %s %s\n", path.c_str(),
        refusal, static_cast<long long>(info.st_size), aside.moved ? "moved to" : "could not be moved to",
        aside.aside.c_str());
    return false;
}

void SessionMgr::restoreSession()
{
    // The deck controllers act on the restored session's clock.
    m_deckSettings.masterClock = &m_masterClock;
    m_deckSettings.features = &m_controller->features();
    m_decks.clear();
    // The tempo is held in three places, and they are set together so that none keeps a value from
    // before the restore.
    m_masterClock.SetBpm(kSessionDefaultBpm);
    m_mixSet.m_bpm = kSessionDefaultBpm;
    m_currentMasterBpm = kSessionDefaultBpm;

    SimplePtrArray<Snapshot*> snapshots;
    if (readSessionFile(snapshots)) {
        m_adoptTempo = false;
        m_adoptOnPlay = false;
        // NaN fails every comparison, so "<= 0" alone would let it through; isfinite catches it
        // together with infinity.
        if (!std::isfinite(m_mixSet.m_bpm) || m_mixSet.m_bpm <= 0.0f) {
            logSessionFile("Session file: %s tempo, 120 BPM used\n", "no usable");
            m_mixSet.m_bpm = kSessionDefaultBpm;
        }
        // Each deck position gets the last of its snapshots that restores a
        // track (a file holds one per deck; one written otherwise may hold
        // many, and each is looked at once).
        std::vector<const Snapshot*> byPosition[2];
        size_t elsewhere = 0;
        // byPosition only borrows the pointers. The snapshots must therefore stay in their array
        // until both positions are done, and it is cleared only after that.
        for (const Snapshot* snapshot : snapshots) {
            SnapshotDeckState state;
            snapshot->getDeckState(state);
            if (isDeckPosition(state.deckPosition))
                byPosition[state.deckPosition].push_back(snapshot);
            else
                ++elsewhere;
        }
        if (elsewhere > 0)
            logSessionFile("Session file: %s skipped\n",
                String::format("%zu snapshots of deck positions other than 0 and 1", elsewhere).c_str());
        // Loading a deck adopts its track's tempo; the saved tempo wins.
        const float savedBpm = m_mixSet.m_bpm;
        size_t gone = 0;
        for (int position = 0; position < 2; ++position) {
            const auto& candidates = byPosition[position];
            // Runs from the back. If position 0 has A, B and C and the track of C is gone, C is
            // counted and B is tried; once B has produced a deck, A is not looked at.
            for (auto candidate = candidates.rbegin(); candidate != candidates.rend(); ++candidate) {
                if (!mayRestoreTrack(**candidate)) {
                    ++gone;
                    continue;
                }
                // Set anew before each attempt, because restoreDeck passes this tempo to the clock
                // and an earlier load may have replaced it.
                m_mixSet.m_bpm = savedBpm;
                restoreDeck(**candidate);
                // restoreDeck reports no result, so success is judged by whether a deck now stands
                // at the position. If not, the next older snapshot gets its turn.
                if (findDeckAtPosition(position))
                    break;
            }
        }
        if (gone > 0)
            logSessionFile("Session file: %s no longer in the library\n",
                String::format("the tracks of %zu snapshots are", gone).c_str());
        m_mixSet.m_bpm = savedBpm;
        setMasterTempo(savedBpm, 1);
    }
    snapshots.clear();

    // Also covers a missing or refused file: whichever way the restore went, both positions are
    // asked to have a deck, if only an empty one.
    for (int position = 0; position < 2; ++position)
        if (!findDeckAtPosition(position))
            loadTrack(position, AssetResID());

    UIMessage crossfader(kUIMsgCrossfader);
    crossfader.setFloat("xfade", m_mixSet.getCrossfader());
    postUIMessage(crossfader);
    postUIMessageId(kUIMsgSessionLoaded);
    postUIMessageId(kUIMsgDecksChanged);
    // Sent after the message that the decks changed, since drift mode came back with the deck's
    // state and not through a user's action.
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        UIMessage drift(kUIMsgDeckDriftMode);
        drift.setInt("deckid", static_cast<int>(player->GetDeckId()));
        drift.setBool("enable", player->IsDriftModeOn());
        postUIMessage(drift);
    }
    if (m_folders)
        m_assetMgr.history().load(*m_folders);
    m_recording->recoverUnfinishedRecording();
    checkLowStorage();
    // Comes last, because from here on writeSessionFile may replace the file that was just read.
    m_restored = true;
}

// A cheap sieve and no promise: true means only that restoreDeck is worth trying. Without a clip
// there is no track to look for. A SoundCloud track, or a missing database, passes here and is
// settled by the full lookup in restoreDeck.
bool SessionMgr::mayRestoreTrack(const Snapshot& snapshot) const
{
    ClipData clip;
    if (!snapshot.getClip(0, clip))
        return false;
    // A local track is looked up by its index alone: a file of thousands of
    // snapshots then costs no track record (nor log line) for each one gone.
    const auto database = m_assetMgr.database();
    int32_t index = 0;
    return clip.asset.restype == kResTypeSoundCloudTrack || !database
        || database->getIndexByPersistentID(clip.uid, index);
}

// Each early return leaves the position without a deck, which is how restoreSession learns that
// this snapshot failed. The order matters further down: the track is loaded first, then the
// player's state, the clip and the position are put back, and the effects follow last.
void SessionMgr::restoreDeck(const Snapshot& snapshot)
{
    SnapshotDeckState state;
    snapshot.getDeckState(state);
    ClipData clip;
    if (!snapshot.getClip(0, clip))
        return;
    if (!isDeckPosition(state.deckPosition)) {
        logSessionFile(
            "Session file: a deck at position %s skipped\n", String::format("%d", state.deckPosition).c_str());
        return;
    }
    AssetProperties properties(true);
    const bool soundCloud = clip.asset.restype == kResTypeSoundCloudTrack;
    // The two kinds of track are keyed differently: SoundCloud ids are looked up as text without
    // leading zeros, local tracks by the number itself. For those the text serves only the log.
    const String idText = soundCloud ? sessionSoundCloudIdText(clip.uid) : sessionUidText(clip.uid);
    const bool found = soundCloud ? m_assetMgr.findAssetByText(idText, properties, kResTypeSoundCloudTrack)
                                  : m_assetMgr.findAsset(clip.uid, properties, kResTypeLocal);
    if (!found || properties.m_resID.isNull()) {
        logSessionFile("Session file: track %s no longer in the library\n", idText.c_str());
        return;
    }
    if (soundCloud) {
        // A streamed track cannot be fetched without a network, so no deck is loaded and the
        // browser is opened by a deferred message instead.
        if (!NetworkStatus::isReachable()) {
            UIMessage browser(kUIMsgOpenBrowser);
            postDeferredUIMessage(browser, 3, true);
            return;
        }
        m_soundCloud.queueRequest(9, String("0"), idText, true, 0);
        m_streaming->awaitStreamedTrack(properties.m_resID);
    }

    int loadedId = 0;
    loadTrack(state.deckPosition, properties.m_resID, &loadedId);
    DeckController* deck = findDeck(static_cast<uint32_t>(loadedId));
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    const uint32_t deckId = player->GetDeckId();
    const int position = state.deckPosition;

    // Only the deck that the others are synced to may move the clock. The clock is rebuilt at the
    // engine's current sample with the saved tempo, and the engine's beat grid is then laid from
    // tick 0 of that new clock.
    if (isSyncReference(deckId)) {
        m_masterClock = m_masterClock.WithBpm(m_engine.samplePosition.load(std::memory_order_acquire), m_mixSet.m_bpm);
        m_engine.SetBeatGrid(m_masterClock.TickToSample(0), barLengthSamples(m_masterClock.GetBpm()));
        applyTempoToDeck(static_cast<int>(deckId), m_mixSet.m_bpm, false);
    }
    if (state.keyLock == 0)
        m_controller->features().setKeylockOverride(true);
    player->RestoreState(snapshot, position);
    // Must follow RestoreState: IsSyncOn is read from the player and handed back to it, together
    // with the clock, so it has to be the restored value by then.
    player->SetSyncMode(&m_masterClock, 0, player->IsSyncOn(), true);
    m_assetMgr.history().m_mixer.syncFlags[static_cast<size_t>(position)] = player->IsSyncOn() ? 1 : 0;
    player->SetKeylock(m_masterClock, state.keyLock != 0);

    std::vector<ClipData> clips;
    // The loaded clip has its own id in the player, so the saved clip data is written under that
    // id and not under the one from the file.
    if (player->GetClipData(clips) && !clips.empty())
        player->SetClipData(static_cast<uint32_t>(clips.front().clipId), &clip);
    // Back where it was playing, paused: nothing starts by itself after a
    // restart. A track still being decoded takes the position with its clip.
    if (snapshot.m_playTime)
        player->SetPosition(*snapshot.m_playTime);

    Track* mixTrack = nullptr;
    if (m_mixSet.findTrack(position, mixTrack)) {
        EffectSlot record;
        for (int i = 0; snapshot.getEffect(i, record); ++i) {
            const int slot = record.GetSlotIndex();
            // The values come from a file and are checked before use: slot 5, type 0 or type 30 is
            // logged and skipped.
            if (slot < 0 || slot > kSessionFilterSlot || record.GetType() < kSessionFirstEffectType
                || record.GetType() > kSessionLastEffectType) {
                logSessionFile("Session file: effect record %s skipped\n",
                    String::format("slot %d type %d", slot, record.GetType()).c_str());
                continue;
            }
            // collectSessionSnapshots writes the slots 0, 1, 2 and 4 in this order, so with all
            // four present the record at index 3 is the filter's. A skipped record still advances
            // i and does not shift the ones after it. Changing kSessionSavedSlots means changing
            // this index too.
            if (i == 3) {
                // The filter keeps its own setting; only its amount comes back.
                EffectSlot filter;
                if (mixTrack->getEffect(kSessionFilterSlot, filter)) {
                    const float* own = filter.GetParameters();
                    // Both own values are passed back and only the one between them comes from the
                    // record. With own values 0.5 and 0.3 and a saved amount of 0.8, the call gets
                    // 0.5, 0.8, 0.3.
                    filter.Set(false, false, own[0], record.GetParameters()[1], own[1]);
                    filter.SetSlotIndex(kSessionFilterSlot);
                    mixTrack->setEffect(filter);
                }
                continue;
            }
            // Effects return with their settings but switched off and unlocked, so a restored deck
            // does not begin with an effect sounding.
            record.SetLocked(false);
            record.SetOn(false);
            mixTrack->setEffect(record);
        }
    }
    // The engine gets the mix once, after the last record, and the slot messages follow when the
    // mix is complete.
    applyMixSetToEngine();
    for (int slot = 0; slot < 3; ++slot)
        postFxSlotState(deckId, slot, false);

    UIMessage keylock(kUIMsgKeylockState);
    keylock.setInt("deckid", static_cast<int>(deckId));
    // Reads the player and not the file, so the screen shows what is really in force.
    keylock.setBool("enable", player->IsKeylockOn());
    postUIMessage(keylock);
    m_controlState.setHasFxSnapshot(static_cast<unsigned>(position), state.effectSnapshotPresent != 0);
}

// Adds one snapshot per deck, an empty deck included. The deck's own state is saved first and then
// completed with what the player does not hold: the effect snapshot flag, the play time, a clip
// for a track still loading, and the effects of the mix.
void SessionMgr::collectSessionSnapshots(SimplePtrArray<Snapshot*>& snapshots)
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckController* deck = m_decks.get(i);
        const DeckPlayer* player = deck->getPlayer();
        const int position = player->GetDeckIndex();
        auto* snapshot = new Snapshot;
        player->SaveState(*snapshot);
        SnapshotDeckState state;
        // The state is read back, changed in one field and stored again, so the other fields
        // SaveState filled in are kept.
        snapshot->getDeckState(state);
        state.effectSnapshotPresent = m_controller->features().hasFxSnapshot() && isDeckPosition(position)
                && m_controlState.hasFxSnapshot(static_cast<unsigned>(position))
            ? 1
            : 0;
        snapshot->setDeckState(state);
        // An empty deck gets no play time, and restoreDeck then leaves the position alone.
        if (!deck->getLoadedTrack().isNull()) {
            int64_t time = 0;
            int64_t ticks = 0;
            deck->getPlayer()->GetPosition(m_masterClock, time, ticks);
            snapshot->m_playTime = time;
        }
        // A deck still waiting for its decoded audio has no clip yet; its
        // track is kept all the same.
        const AssetResID& loaded = deck->getLoadedTrack();
        if (snapshot->clipCount() == 0 && !loaded.isNull()) {
            AssetProperties properties(true);
            if (m_assetMgr.getAssetProperties(loaded, properties)) {
                ClipData clip;
                clip.asset = loaded;
                clip.gain = 1.0f;
                // The reverse of sessionSoundCloudIdText: the guid "1A2B" is read as hexadecimal
                // 0x1A2B, which turns into "1A2B" again on restore.
                clip.uid = loaded.restype == kResTypeSoundCloudTrack
                    ? std::strtoull(properties.m_guid.c_str(), nullptr, 16)
                    : properties.m_persistentID;
                snapshot->addClip(clip);
            }
        }
        Track* mixTrack = nullptr;
        if (m_mixSet.findTrack(position, mixTrack)) {
            for (int slot : kSessionSavedSlots) {
                EffectSlot effect;
                if (mixTrack->getEffect(static_cast<unsigned>(slot), effect))
                    snapshot->addEffect(&effect);
            }
        }
        snapshots.add(snapshot);
    }
}

// The session file has three conditions: a folder to write to, a finished restore and a ready
// library. History and settings do not wait for the last two and are saved even when the session
// is not.
void SessionMgr::writeSessionFile()
{
    SimplePtrArray<Snapshot*> snapshots;
    collectSessionSnapshots(snapshots);
    if (m_folders && m_restored && isMusicLibraryReady()) {
        // A failed write leaves the fingerprint, so the periodic save tries again.
        if (writeSetFile(sessionFilePath(), m_mixSet, snapshots))
            m_savedSessionFingerprint = setFileFingerprint(m_mixSet, snapshots);
    }
    if (m_folders)
        m_assetMgr.history().save(*m_folders);
    if (m_settings)
        m_settings->save();
}

void SessionMgr::saveSession()
{
    writeSessionFile();
    writeSessionTracklist();
    for (size_t i = 0; i < m_decks.count(); ++i)
        m_decks.get(i)->getPlayer()->Service(m_masterClock, false, true);
    // The databases are left alone until the library is ready, the same condition writeSessionFile
    // sets for the session file.
    if (isMusicLibraryReady())
        m_assetMgr.saveDatabases();
}

// Deleting the file does not stop later saves: m_restored stays as it is, so the next one writes
// the fresh, empty decks. The settings are wiped before the notices are posted, and whatever must
// survive the wipe is written after it.
void SessionMgr::resetToDefaults()
{
    m_masterClock.SetBpm(kSessionDefaultBpm);
    m_mixSet.reset();
    m_mixSet.m_bpm = kSessionDefaultBpm;
    m_currentMasterBpm = kSessionDefaultBpm;
    if (m_folders)
        zo::vekit::removeFile(sessionFilePath());
    applyMixSetToEngine();
    m_decks.clear();
    loadTrack(0, AssetResID());
    loadTrack(1, AssetResID());
    postUIMessageId(kUIMsgDecksChanged);
    UIMessage tempo(kUIMsgMasterTempo);
    tempo.setFloat("fvalue", m_masterClock.GetBpm());
    postUIMessage(tempo);
    UIMessage crossfader(kUIMsgCrossfader);
    crossfader.setFloat("xfade", m_mixSet.getCrossfader());
    postUIMessage(crossfader);
    if (m_folders)
        zo::vekit::removeFile(zo::vekit::joinPath(m_folders->getPrivatePath(), String("uistate.xml")));
    postUIMessageId(kUIMsgSessionLoaded);
    if (m_folders) {
        m_assetMgr.history().clear(*m_folders);
        m_assetMgr.history().load(*m_folders);
    }
    if (m_settings) {
        // Collected in a list of their own, since removing while walking items() would change the
        // list under the loop.
        std::vector<String> names;
        for (const SettingItem* item : m_settings->items())
            names.push_back(item->name);
        for (const String& name : names)
            m_settings->remove(name);
        m_settings->save();
        m_preferences->readSettings();
        m_slicerEnabled = m_settings->getInt("ChopGrid Enabled", 0) != 0;
    }
    resetDiscoveredFeatures();
    m_notices->postLibraryNotices();
    m_notices->postWhatsNew();
    if (m_settings) {
        // The default output pairs as rerouteOutputs writes them, main digit before cue digit,
        // with index 1 for external-mixer mode. They would be lost if they stood before the wipe.
        m_settings->setString("Turnova Larkin", String("10"), 0);
        m_settings->setString("Turnova Vesper", String("10"), 0);
        m_settings->setString("Turnova Larkin", String("12"), 1);
        m_settings->setString("Turnova Vesper", String("12"), 1);
        m_settings->save();
    }
    // This text equals none of the known interface names, so isFennelOutput and
    // isDeckControllerConnected answer false as long as it stands.
    m_interfaceName = String("no output port");
    refreshHardware(true);
    m_notices->postStartupHints();
}

bool SessionMgr::readNotificationItems(std::vector<String>& ids) const
{
    if (!m_folders)
        return false;
    String path;
    // findResource reports a missing resource by throwing. That is taken as "no notices" and must
    // not end the reset.
    try {
        path = m_folders->findResource(String("NotificationFile.xml"));
    } catch (const std::runtime_error&) {
        return false; // not installed
    }
    SimplePtrArray<UINotifySection*> sections;
    if (!readNotificationFile(path, sections))
        return false;
    for (const UINotifySection* section : sections)
        for (const UINotifyItem* item : section->items)
            ids.push_back(item->id);
    return true;
}

// Does nothing at all, not even the reload message, without settings or when the notification file
// cannot be read.
void SessionMgr::resetDiscoveredFeatures()
{
    std::vector<String> ids;
    if (!m_settings || !readNotificationItems(ids))
        return;
    static const char* const kWhatsNewKeys[] = { "newfeaturedriftmode", "newfeaturemixcloud" };
    bool existed[2] = { false, false };
    for (size_t k = 0; k < 2; ++k)
        existed[k] = m_settings->exists(String(kWhatsNewKeys[k]));
    // Only ids that are present are removed; settings the notification file does not name are left
    // untouched.
    for (const String& id : ids)
        if (m_settings->exists(id))
            m_settings->remove(id);
    postUIMessageId(kUIMsgReloadNotifications);
    for (size_t k = 0; k < 2; ++k) {
        // The flag is taken back only for a key that was set before the removal, so the screens
        // hear nothing of one that never was.
        if (!existed[k])
            continue;
        UIMessage flag(kUIMsgWhatsNewFlag);
        flag.setString("textstring", String(kWhatsNewKeys[k]));
        flag.setBool("enable", false);
        postUIMessage(flag);
    }
}

void SessionMgr::postDiscoveredFeatures()
{
    std::vector<String> ids;
    if (!m_settings || !readNotificationItems(ids))
        return;
    for (const String& id : ids) {
        // The default of 0 makes an absent setting count as undiscovered, and a message goes out
        // only for a nonzero one.
        if (m_settings->getInt(id, 0) == 0)
            continue;
        UIMessage discovered(kUIMsgFeatureDiscovered);
        discovered.setString("Name", id);
        postUIMessage(discovered);
    }
}

} // namespace zo::kesk
