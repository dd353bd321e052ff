/*
 * Turns the decks and the mix set into the session file and back, and knows whether what is on
 * disk still matches them. Each save rebuilds the snapshots from the live decks, and the
 * fingerprint of the last accepted write is what hasChangedSinceWritten compares against. A write
 * handed to the background writer can fail later, so its outcome is collected before each
 * comparison and each new write, and a failure clears the fingerprint. The session file is written
 * only once the restore is done and the library is ready.
 */
#include "core/session_manager/persistence/SessionFile.h"

#include <cstdlib>

#include <memory>
#include <sys/stat.h>

#include "core/library/files/UnfinishedSaves.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/persistence/SessionFileLink.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UnreadableFile.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;

namespace {
// The slots a snapshot keeps, in file order.
constexpr int kSessionSavedSlots[] = { 0, 1, 2, 4 };
} // namespace

SessionFile::SessionFile(SessionServices& session, AssetMgr& assets, SessionFileLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_link(link)
{
}

String SessionFile::sessionFilePath() const
{
    return zo::vekit::joinPath(m_session.folders()->getPrivatePath(), String(kSessionFileName));
}

// False means either that there is no file, which leaves nothing behind, or that the file was
// refused, which sets it aside and logs why. On success the mix set is filled in place and the
// decks come back in snapshots.
bool SessionFile::readSessionFile(SimplePtrArray<Snapshot*>& snapshots)
{
    const auto& folders = m_session.folders();
    if (!folders)
        return false;
    removeUnfinishedSaves(
        folders->getPrivatePath(), [](const std::string& name) { return name == kSessionFileName; }, "SessionMgr");
    const std::string path = sessionFilePath().toStdString();
    struct stat info { };
    // lstat does not follow links, so a link at this path is refused as not a regular file,
    // whatever it points to. The size is checked before the file is parsed.
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    const char* refusal = nullptr;
    if (!S_ISREG(info.st_mode))
        refusal = "not a regular file";
    else if (info.st_size > kMaxSessionFileBytes)
        refusal = "larger than a session file can be";
    else if (!readSetFile(sessionFilePath(), m_session.mixSet(), snapshots))
        refusal = "not readable";
    if (refusal == nullptr)
        return true;
    // Kept aside before the next save writes the decks restored without it.
    zo::vekit::keepUnreadableFile(path, "SessionMgr",
        std::string(refusal) + ", " + std::to_string(static_cast<long long>(info.st_size)) + " bytes; two empty decks");
    return false;
}

// Appends one snapshot per deck, in the controllers' order, and hands their ownership to the list.
// Reads the decks and the library without changing them.
void SessionFile::collectSessionSnapshots(SimplePtrArray<Snapshot*>& snapshots)
{
    const auto& decks = m_session.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i) {
        const DeckController* deck = decks.get(i);
        const DeckPlayer* player = deck->getPlayer();
        const int position = player->GetDeckIndex();
        auto snapshot = std::make_unique<Snapshot>();
        player->SaveState(*snapshot);
        // The state is read back, changed in one field and set again, so what SaveState stored in
        // the others is kept. This must follow SaveState.
        SnapshotDeckState state;
        snapshot->getDeckState(state);
        state.effectSnapshotPresent = m_link.keepsFxSnapshot(position) ? 1 : 0;
        snapshot->setDeckState(state);
        // Only a loaded deck gets a play time taken at the master clock; the ticks are not kept.
        if (!deck->getLoadedTrack().isNull()) {
            int64_t time = 0;
            int64_t ticks = 0;
            deck->getPlayer()->GetPosition(m_link.masterClock(), time, ticks);
            snapshot->m_playTime = time;
        }
        // A deck still waiting for its decoded audio has no clip yet; its
        // track is kept all the same.
        const AssetResID& loaded = deck->getLoadedTrack();
        if (snapshot->clipCount() == 0 && !loaded.isNull()) {
            AssetProperties properties(true);
            // A track the library cannot describe adds no clip, so its deck is saved without one.
            if (m_assets.getAssetProperties(loaded, properties)) {
                ClipData clip;
                clip.asset = loaded;
                clip.gain = 1.0f;
                // A streamed track's id is its guid read as hexadecimal: "1f" gives 31, and text
                // that does not start with a hex digit gives 0. Other tracks use their persistent
                // id.
                clip.uid = loaded.restype == kResTypeSoundCloudTrack
                    ? std::strtoull(properties.m_guid.c_str(), nullptr, 16)
                    : properties.m_persistentID;
                snapshot->addClip(clip);
            }
        }
        Track* mixTrack = nullptr;
        if (m_session.mixSet().findTrack(position, mixTrack)) {
            // Slot 3 is left out, and a slot without an effect adds nothing.
            for (int slot : kSessionSavedSlots) {
                EffectSlot effect;
                if (mixTrack->getEffect(static_cast<unsigned>(slot), effect))
                    snapshot->addEffect(&effect);
            }
        }
        zo::vekit::addOwned(snapshots, std::move(snapshot));
    }
}

void SessionFile::takeWriteOutcome()
{
    zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter();
    if (writer == nullptr || !m_session.folders())
        return;
    const auto outcome = writer->takeOutcome(sessionFilePath());
    // With the fingerprint empty the next comparison finds a difference, and so the periodic save
    // writes again. No outcome to report leaves it as it is.
    if (outcome && !outcome->written)
        m_savedSessionFingerprint.clear();
}

void SessionFile::writeSessionFile()
{
    SimplePtrArray<Snapshot*> snapshots;
    collectSessionSnapshots(snapshots);
    const auto& folders = m_session.folders();
    zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter();
    // Before the restore the decks do not yet hold the last session, and saving them would
    // overwrite the file it is to be read from. The history and the settings below do not depend
    // on this and are saved regardless.
    if (folders && m_restored && m_link.isMusicLibraryReady()) {
        // Taken before the new write: collected afterwards, an older failure would clear the
        // fingerprint of the newer one.
        takeWriteOutcome();
        // A failed write leaves the fingerprint, so the periodic save tries again.
        if (writeSetFile(sessionFilePath(), m_session.mixSet(), snapshots, writer))
            m_savedSessionFingerprint = setFileFingerprint(m_session.mixSet(), snapshots);
    }
    if (folders)
        m_assets.history().save(*folders, writer);
    if (SettingsMgr* settings = m_session.settings())
        settings->save();
}

// Not const, since collecting a failed write's outcome may clear the fingerprint. Costs a full set
// of snapshots per call.
bool SessionFile::hasChangedSinceWritten()
{
    takeWriteOutcome();
    SimplePtrArray<Snapshot*> snapshots;
    collectSessionSnapshots(snapshots);
    return setFileFingerprint(m_session.mixSet(), snapshots) != m_savedSessionFingerprint;
}

bool SessionFile::saveSession()
{
    // A quit right after the start: the play history's file is read first,
    // so that its save keeps what the file held.
    if (!m_assets.history().takeLoaded(zo::vekit::BackgroundFileWriter::kFlushBound))
        zo::logger::Logger::instance().logf(
            "UserHistory: the file is still being read; this run's history is not saved\n");
    // The session, history, track list and library are all saved before the flush below, so that
    // one wait covers whatever they queued.
    writeSessionFile();
    m_link.writeSessionTracklist();
    const auto& decks = m_session.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i)
        decks.get(i)->getPlayer()->Service(m_link.masterClock(), false, true);
    // Before the music folder's first scan is merged the catalog alone: the
    // cues, grids and tags edited meanwhile are not lost at a quit.
    const bool librarySaved
        = m_link.isMusicLibraryReady() ? m_assets.saveDatabases() : m_assets.saveCatalogBeforeFirstScan();
    if (zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter()) {
        // A true result from the track list's outcomes calls for the second flush, as it means
        // more work was queued after the first.
        writer->flush();
        // The set's history is on disk now: its running list goes too.
        if (m_link.takeSessionTracklistOutcomes())
            writer->flush();
    } else {
        m_link.takeSessionTracklistOutcomes();
    }
    // Reports the library alone; a failed session file or history does not show in the result.
    return librarySaved;
}

void SessionFile::removeSessionFile()
{
    if (!m_session.folders())
        return;
    // Deleting directly while a save is still queued would let that save bring the file back.
    if (zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter())
        writer->submitRemoval(sessionFilePath()); // after a save still queued
    else
        zo::vekit::removeFile(sessionFilePath());
}

} // namespace zo::kesk
