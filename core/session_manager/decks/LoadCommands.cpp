// The load and duplicate commands, the loads waiting for their files, and
// the copy of a deck onto the other position.

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library/records/AssetProperties.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckAudibility.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/decks/DeckLoadingLink.h"
#include "core/session_manager/decks/DecksSessionLink.h"
#include "core/session_manager/decks/TrackFile.h"
#include "core/session_manager/decks/TrackFileCheck.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr int64_t kDuplicateBar = 16384; // ticks

// Tries the key as unsigned first and then as signed, so a sender may use either type; the
// fallback stands when neither is there. An unsigned value above the int range wraps, so
// 4294967295 becomes -1.
int readLoadKey(const Command& command, int key, int fallback)
{
    int value = fallback;
    unsigned int unsignedValue = 0;
    if (command.getParam(key, unsignedValue))
        return static_cast<int>(unsignedValue);
    command.getParam(key, value);
    return value;
}

// The tick nearest to now with the phase's place in the bar.
int64_t nearestTickInBarPhase(int64_t now, int64_t phase)
{
    // The second modulo brings negative ticks into the bar as well: -1000 becomes 15384.
    const int64_t wanted = ((phase % kDuplicateBar) + kDuplicateBar) % kDuplicateBar;
    const int64_t current = ((now % kDuplicateBar) + kDuplicateBar) % kDuplicateBar;
    int64_t tick = now - current + wanted;
    // The phase may be nearer in the bar before or after. With now at 20000 and phase 15000,
    // current is 3616 and the first try is 31384; as 15000 - 3616 is over half a bar, the result
    // drops to 15000, only 5000 ticks away.
    if (wanted - current >= kDuplicateBar / 2)
        tick -= kDuplicateBar;
    else if (current - wanted >= kDuplicateBar / 2)
        tick += kDuplicateBar;
    return tick;
}
} // namespace

bool DeckLoader::handleLoadCommand(Command& command)
{
    switch (command.getType()) {
    case kCmdLoadTrack:
        loadFromCommand(command);
        return true;
    case kCmdDuplicateDeck:
        duplicateFromCommand(command);
        return true;
    default:
        return false;
    }
}

// Finds the track by its resource id, else by database index, else by list row, and then loads it,
// queues it for the folder scan, or has its file checked.
void DeckLoader::loadFromCommand(const Command& command)
{
    int position = 0;
    command.getParam(Command::kKeyDeckPosition, position);
    // A blocked load returns before the queues are touched, so a load already waiting for this
    // deck stays.
    if (m_link.isLoadBlockEnabled() && m_audibility.isDeckAudible(position)) {
        m_link.markLoadBlocked(position);
        return;
    }
    AssetResID track(readLoadKey(command, CommandKey::kResId, 0), readLoadKey(command, CommandKey::kResType, 0));
    if (track.isNull()) {
        if (command.hasParam(CommandKey::kDatabaseIndex)) {
            track = AssetResID(readLoadKey(command, CommandKey::kDatabaseIndex, 0), kResTypeLocal);
        } else if (!m_assets.resolveListRow(readLoadKey(command, CommandKey::kListId, 0),
                       readLoadKey(command, CommandKey::kRowId, 0), track)) {
            // A row that resolves to no track ends the command, again leaving waiting loads alone.
            return;
        }
    } else if (track.restype == kResTypeRecommendedSoundCloud) {
        // Recommended tracks take their plain type here, since the later checks compare with
        // kResTypeLocal and would pass over a recommended local track.
        track.restype = kResTypeSoundCloudTrack;
    } else if (track.restype == kResTypeRecommendedLocal) {
        track.restype = kResTypeLocal;
    }
    // The latest load of a deck wins over one still waiting.
    std::erase_if(m_loadsAwaitingFiles, [position](const auto& waiting) { return waiting.first == position; });
    // With the erase above, this takes the older load out of both queues, so it cannot finish
    // later and replace the new one.
    dropFileCheckedLoad(position);
    if (awaitsSongFiles(track)) {
        zo::logger::Logger::instance().logf(
            "Load of track %d onto deck %d waits until the music folder's scan has found its file\n", track.resid,
            position);
        m_loadsAwaitingFiles.emplace_back(position, track);
        return;
    }
    loadOrCheckFile(position, track);
}

// When the deck already holds a track, the new file is tried first, so that an unreadable one
// leaves the old track in place. An empty deck has nothing to keep and loads directly.
void DeckLoader::loadOrCheckFile(int position, const AssetResID& track)
{
    DeckController* deck = m_services.findDeckAtPosition(position);
    // Only a track still to be decoded reads its own file; one being
    // decoded already opened it.
    if (!deck || deck->getLoadedTrack().isNull() || track.restype != kResTypeLocal || !m_assets.needsCaching(track)
        || m_services.engine().Sampler().IsTrackBeingCached(track)) {
        loadTrack(position, track, nullptr);
        return;
    }
    AssetProperties properties(true);
    std::string path;
    if (m_assets.getAssetProperties(track, properties))
        path = TrackFile::path(properties);
    // Without a known path there is nothing to check, so the load goes ahead.
    if (path.empty()) {
        loadTrack(position, track, nullptr);
        return;
    }
    // This flag must be taken back when the load leaves the queue, which dropFileCheckedLoad and
    // finishFileCheckedLoads both do.
    deck->setLoadAwaited(true);
    m_fileCheckedLoads.push_back({ position, track, std::make_unique<TrackFileCheck>(path) });
}

void DeckLoader::dropFileCheckedLoad(int position)
{
    const auto dropped = std::ranges::find_if(
        m_fileCheckedLoads, [position](const FileCheckedLoad& load) { return load.position == position; });
    if (dropped == m_fileCheckedLoads.end())
        return;
    // Its thread may still wait for the disk: the check is let go once done.
    m_droppedChecks.push_back(std::move(dropped->check));
    // The check has to be moved out before this, as erasing the entry would destroy it with its
    // load.
    m_fileCheckedLoads.erase(dropped);
    if (DeckController* deck = m_services.findDeckAtPosition(position))
        deck->setLoadAwaited(false);
}

// Covers both kinds of waiting: for the file check and for the music folder's scan.
bool DeckLoader::isLoadPending(int position) const
{
    return std::ranges::any_of(m_fileCheckedLoads, [position](const auto& load) { return load.position == position; })
        || std::ranges::any_of(m_loadsAwaitingFiles, [position](const auto& load) { return load.first == position; });
}

// Collects the outcome of the file checks without waiting: those not done stay queued for a later
// call. Dropped checks are destroyed here once they are done.
void DeckLoader::finishFileCheckedLoads()
{
    std::erase_if(m_droppedChecks, [](const auto& check) { return check->isDone(); });
    // Finished loads are moved out first, so loading or refusing them cannot upset the walk over
    // the queue.
    std::vector<FileCheckedLoad> finished;
    for (auto load = m_fileCheckedLoads.begin(); load != m_fileCheckedLoads.end();) {
        if (load->check->isDone()) {
            finished.push_back(std::move(*load));
            load = m_fileCheckedLoads.erase(load);
        } else {
            ++load;
        }
    }
    for (const FileCheckedLoad& load : finished) {
        // The deck is looked up again by position, as it may have been replaced or removed during
        // the check. The flag is cleared whether the file opened or not.
        if (DeckController* deck = m_services.findDeckAtPosition(load.position))
            deck->setLoadAwaited(false);
        if (load.check->opened())
            loadTrack(load.position, load.track, nullptr);
        else
            refuseLoad(load.position, load.track, *load.check);
    }
}

// Only tells of the failure and never touches the deck. The log names the track by its shown name,
// or by file name when its properties are gone, and the dialog gets the file name without its
// folder.
void DeckLoader::refuseLoad(int position, const AssetResID& track, const TrackFileCheck& check)
{
    AssetProperties properties(true);
    std::string shown = std::filesystem::path(check.path()).filename().string();
    if (m_assets.getAssetProperties(track, properties))
        shown = TrackFile::shownName(properties);
    zo::logger::Logger::instance().logf(
        "Load refused: the file of track %s cannot be read (%s); deck %d keeps its track\n",
        zo::vekit::loggableText(shown).c_str(), zo::vekit::loggableText(check.path()).c_str(), position);
    UIMessage notice(kUIMsgShowDialog);
    notice.set(UIKey::kText, String("trackfilemissing"));
    notice.set(UIKey::kDetail, String(std::filesystem::path(check.path()).filename().string().c_str()));
    m_services.postUIMessage(notice);
}

// True only for a local track that still has to be cached and whose path is empty while the song
// files are not yet known. A track that needs no caching can load without its file.
bool DeckLoader::awaitsSongFiles(const AssetResID& track)
{
    if (track.restype != kResTypeLocal || m_link.areSongFilesKnown())
        return false;
    AssetProperties properties(true);
    return m_assets.getAssetProperties(track, properties) && properties.getFilePath().isEmpty()
        && m_assets.needsCaching(track);
}

void DeckLoader::loadTracksAwaitingFiles()
{
    if (m_loadsAwaitingFiles.empty() || !m_link.areSongFilesKnown())
        return;
    // The queue is emptied before the first load, so the loop runs over its own list. The loads go
    // through loadOrCheckFile and are not tested against the load block again.
    for (const auto& [position, track] : std::exchange(m_loadsAwaitingFiles, {}))
        loadOrCheckFile(position, track);
}

// Puts a copy of the source's player and track on the other of positions 0 and 1, removing the
// deck there first. It does not start the copy; startCopyWithSource does that.
void DeckLoader::duplicateDeck(const uint32_t& sourceDeckId)
{
    DeckController* source = m_services.findDeck(sourceDeckId);
    if (!source)
        return;
    const int position = source->getPlayer()->GetDeckIndex() == 0 ? 1 : 0;
    dropFileCheckedLoad(position); // the copy is the deck's latest load
    if (DeckController* replaced = m_services.findDeckAtPosition(position))
        removeDeck(replaced->getPlayer()->GetDeckId());
    const DeckPlayer* original = source->getPlayer();
    auto copy = std::make_unique<DeckController>(std::make_unique<DeckPlayer>(*original));
    copy->setLoadedTrack(source->getLoadedTrack());
    DeckPlayer* player = copy->getPlayer();
    // The copied player still carries the source's position, so it is set before sync and the
    // history use it.
    player->SetDeckIndex(position);
    player->SetSyncMode(&m_session.masterClock(), m_session.getMasterTick(), original->IsSyncOn(), true);
    m_assets.history().m_mixer.syncFlags[static_cast<size_t>(position)] = player->IsSyncOn() ? 1 : 0;
    // Taken now because copy is empty after the move below. The player pointer is used after it
    // too, so the session must keep the controller alive.
    const AssetResID track = copy->getLoadedTrack();
    m_link.adoptDeckController(std::move(copy));
    m_link.postTrackInfo(track, true);
    reopenSharedTrackStreams(track);
    m_link.applyTrackCues(player);
    m_services.postUIMessageId(kUIMsgDecksChanged);
    m_link.postKeylockControl(!isFastDevice());
    m_link.postAudioRouting();
}

void DeckLoader::duplicateFromCommand(const Command& command)
{
    int target = 0;
    command.getParam(Command::kKeyDeckPosition, target);
    // The source is the position opposite the target: target 0 copies from 1, any other target
    // from 0.
    DeckController* source = m_services.findDeckAtPosition(target == 0 ? 1 : 0);
    if (source) {
        // An empty source has nothing to copy or to line the target up with.
        const bool copied = source->getPlayer()->GetAssetResID() != 0;
        if (copied)
            duplicateDeck(source->getPlayer()->GetDeckId());
        // Looked up only now, since duplicateDeck has replaced the controller at the target. With
        // no deck there, the messages below are skipped.
        DeckController* copy = m_services.findDeckAtPosition(target);
        if (!copy)
            return;
        if (copied)
            startCopyWithSource(*source->getPlayer(), *copy->getPlayer());
    }
    m_link.clearTaps();
    m_services.postUIMessageId(kUIMsgDecksChanged);
    m_services.postUIMessageId(kUIMsgCloseBrowser);
}

// A stopped source only passes on its track time. For a playing one the copy is placed first,
// because the ticks that gives back are the phase its start is lined up with.
void DeckLoader::startCopyWithSource(DeckPlayer& source, DeckPlayer& copy)
{
    const BeatClock& master = m_session.masterClock();
    int64_t time = 0;
    int64_t ticks = 0;
    source.GetPosition(master, time, ticks);
    if (!source.IsPlaying()) {
        copy.SetPosition(time);
        return;
    }
    int64_t copyTicks = 0;
    copy.SetPositionSnapped(time, 0, false, copyTicks);
    // An unsynced copy starts at the master tick itself; a synced one at the nearest tick with its
    // own bar phase, up to half a bar to either side.
    int64_t start = m_session.getMasterTick();
    // A synced copy keeps its place in the bar.
    if (copy.IsSyncOn())
        start = nearestTickInBarPhase(start, copyTicks);
    copy.Play(master, start, true, false);
}

} // namespace zo::kesk
