// The session track list: followed every frame, shown live, written to the
// history folder when its usage session ends.

#include "core/session_manager/library/SessionTracklist.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "core/audio/engine/AudioEngine.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/files/UnfinishedSaves.h"
#include "core/library/history/SessionStatistics.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/records/PlaylistData.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/library/SessionTracklistLink.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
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
        m_runningListUnsaved = true;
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
        m_runningListUnsaved = true;
    }
}

void SessionTracklist::fillTrackInfo()
{
    std::vector<AssetResID> played;
    m_sessionTracklist.getPlayedAssets(played);
    for (const AssetResID& track : played) {
        AssetProperties properties(true);
        if (m_assets.getAssetProperties(track, properties))
            m_sessionTracklist.updateTrackInfo(properties);
    }
}

void SessionTracklist::writeSessionTracklist()
{
    if (m_tracklistPeriod == 0)
        return;
    fillTrackInfo();
    if (const auto& folders = m_session.folders()) {
        const String path = zo::vekit::joinPath(
            folders->getHistoryPath(), zo::vekit::replaceFileExtension(m_sessionId.toString(), String("xml")));
        EndedSet set;
        set.path = path;
        set.id = m_sessionId;
        set.wallClockStart = m_sessionTracklist.wallClockStart();
        set.items = m_sessionTracklist.playedItems();
        // A list of fewer than two tracks is no history: its running copy
        // goes at once, unless it holds an older set still unwritten.
        if (set.items.size() < 2) {
            if (m_unwrittenSets.empty())
                removeRunningList();
        } else {
            // Sets whose writes failed are tried again first, in order.
            retryFailedSets();
            m_unwrittenSets.push_back(std::move(set));
            submitHistory(m_unwrittenSets.back());
            takeHistoryOutcomes();
        }
    }
    m_tracklistPeriod = 0;
    m_runningListUnsaved = false;
    m_runningListFailed = false;
    m_assets.removeMissingTracks();
}

void SessionTracklist::submitHistory(EndedSet& set)
{
    zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter();
    const bool written = MixRecordTracker::writeHistoryItems(set.path, set.id, set.wallClockStart, set.items, writer);
    set.failed = false;
    // Without a writer the file is written now: its outcome is known.
    if (writer == nullptr)
        set.unqueuedError = written ? 0 : (errno != 0 ? errno : EIO);
}

void SessionTracklist::retryFailedSets()
{
    for (EndedSet& set : m_unwrittenSets)
        if (set.failed)
            submitHistory(set);
}

bool SessionTracklist::takeHistoryOutcomes()
{
    zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter();
    if (m_unwrittenSets.empty())
        return false;
    auto& log = zo::logger::Logger::instance();
    for (auto set = m_unwrittenSets.begin(); set != m_unwrittenSets.end();) {
        std::optional<zo::vekit::BackgroundFileWriter::Outcome> outcome;
        if (writer != nullptr)
            outcome = writer->takeOutcome(set->path);
        else if (set->unqueuedError)
            outcome = zo::vekit::BackgroundFileWriter::Outcome { *set->unqueuedError == 0, *set->unqueuedError };
        set->unqueuedError.reset();
        if (!outcome) {
            ++set;
            continue;
        }
        if (!outcome->written) {
            log.logf("SessionTracklist: the set's history %s is not written (%s); its list is kept and written again "
                     "at the next periodic save\n",
                set->path.c_str(), std::strerror(outcome->error));
            set->failed = true;
            ++set;
            continue;
        }
        // The history lists show the new set once the file is there.
        m_assets.m_historyReloadPending = 1;
        set = m_unwrittenSets.erase(set);
    }
    if (!m_unwrittenSets.empty())
        return false;
    removeRunningList();
    return true;
}

void SessionTracklist::removeRunningList()
{
    // Removed after its writes still queued, which would otherwise bring it back.
    if (zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter())
        writer->submitRemoval(runningListPath());
    else
        zo::vekit::removeFile(runningListPath());
    // The list of a set begun meanwhile was held back: it is written next.
    if (m_tracklistPeriod != 0)
        m_runningListUnsaved = true;
}

String SessionTracklist::runningListPath() const
{
    const auto& folders = m_session.folders();
    return folders ? zo::vekit::joinPath(folders->getPrivatePath(), String(kRunningListName)) : String();
}

void SessionTracklist::saveRunningTracklist(bool retryFailed)
{
    zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter();
    if (writer != nullptr && m_session.folders()) {
        const auto outcome = writer->takeOutcome(runningListPath());
        m_runningListFailed = m_runningListFailed || (outcome && !outcome->written);
    }
    takeHistoryOutcomes();
    if (retryFailed) {
        retryFailedSets();
        takeHistoryOutcomes();
    }
    if (!m_unwrittenSets.empty())
        return; // the running list on disk is an ended set's until its history is written
    if (m_tracklistPeriod == 0 || !m_session.folders()
        || !(m_runningListUnsaved || (retryFailed && m_runningListFailed)))
        return;
    fillTrackInfo();
    // Written whatever it holds: its id links the set's recordings. Queued
    // on the file writer, its outcome is taken at a later call.
    m_runningListUnsaved = false;
    m_runningListFailed = !m_sessionTracklist.writeHistoryPlaylist(runningListPath(), m_sessionId, 0, writer);
}

String SessionTracklist::recoverKilledTracklist()
{
    const auto& folders = m_session.folders();
    if (!folders)
        return String();
    const String running = runningListPath();
    // Before this session's first save of the list: no write of it is under way.
    removeUnfinishedSaves(
        folders->getPrivatePath(), [](const std::string& name) { return name == kRunningListName; },
        "SessionTracklist");
    struct stat info { };
    if (::lstat(running.c_str(), &info) != 0)
        return String();
    auto& log = zo::logger::Logger::instance();
    std::vector<std::shared_ptr<PlaylistData>> read;
    std::string problem;
    if (!S_ISREG(info.st_mode) || !loadPlaylistFile(running, read, &problem) || read.size() != 1
        || read.front()->getUUIDString().empty()) {
        // Kept for the user to look at; the next set's save replaces it.
        log.logf("SessionTracklist: %s holds no set to recover%s%s\n", running.c_str(), problem.empty() ? "" : ": ",
            problem.c_str());
        return String();
    }
    // Ids are made in capitals (Guid::create) and the history is named so.
    std::string idText = read.front()->getUUIDString();
    for (char& c : idText)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const zo::vekit::Guid id { String(idText.c_str()) };
    if (read.front()->m_items.size() < 2) {
        zo::vekit::removeFile(running);
        return id.toString();
    }
    const String history
        = zo::vekit::joinPath(folders->getHistoryPath(), zo::vekit::replaceFileExtension(id.toString(), String("xml")));
    if (std::rename(running.c_str(), history.c_str()) != 0) {
        log.logf("SessionTracklist: the killed set's list stays at %s: %s\n", running.c_str(), std::strerror(errno));
        return id.toString();
    }
    log.logf("SessionTracklist: the history of a set that ended without a save is written from its last save\n");
    m_assets.m_historyReloadPending = 1;
    return id.toString();
}

} // namespace zo::kesk
