// Library maintenance: the merge of the music library's scan, recordings,
// "Current session", the playlist tree queries and the cover-art resolution
// of album and playlist-entry rows.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "core/library/database/StepBudget.h"
#include "core/library/records/FileIdentity.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/AssetMgr.h"
#include "core/library_manager/LibraryScanMerge.h"
#include "core/library_manager/MovedFileMatch.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// The first open list of either type with a row naming resID, and that row;
// null when there is none.
const AssetList* findOpenRow(const zo::vekit::SimplePtrArray<AssetList*>& lists, uint32_t type, uint32_t otherType,
    const AssetResID& resID, AssetListEntry*& row)
{
    for (const AssetList* list : lists) {
        if ((list->m_type == type || list->m_type == otherType) && list->findEntryByResID(resID, row)) {
            return list;
        }
    }
    return nullptr;
}

} // namespace

bool AssetMgr::mergeLibraryScan(const zo::vekit::SimplePtrArray<AssetProperties*>& scanned)
{
    zo::vekit::SimplePtrArray<AssetProperties*> copies;
    for (const AssetProperties* track : scanned) {
        zo::vekit::addOwned(copies, std::make_unique<AssetProperties>(*track));
    }
    beginLibraryScanMerge(std::move(copies));
    stepLibraryScanMerge(true);
    return *continueLibraryScanMerge();
}

void AssetMgr::beginLibraryScanMerge(zo::vekit::SimplePtrArray<AssetProperties*> scanned)
{
    if (m_scanMerge) {
        stepLibraryScanMerge(true);
    }
    m_scanMerge = std::make_unique<LibraryScanMerge>(std::move(scanned));
}

std::optional<bool> AssetMgr::continueLibraryScanMerge()
{
    if (!m_scanMerge || !stepLibraryScanMerge(false)) {
        return std::nullopt;
    }
    const bool added = m_scanMerge->added;
    m_scanMerge.reset();
    // Each scan looks for the removed tracks past their keep, whose copies
    // and analysis files then go (discardExpiredTracks).
    if (RemovedTracks* removed = removedTracks()) {
        m_keptAside.push_back({ removed->expireInBackground(), {} });
    }
    return added;
}

StepBudget AssetMgr::frameStepBudget() const
{
    return StepBudget(m_stepClock, kStepTime);
}

bool AssetMgr::stepLibraryScanMerge(bool wait)
{
    using Step = LibraryScanMerge::Step;
    StepBudget budget = wait ? StepBudget() : frameStepBudget();
    LibraryScanMerge& merge = *m_scanMerge;
    if (merge.step == Step::AwaitingRemovals) {
        // The last scan's removals first: this one compares with the library.
        if (enterKeptAside(wait, budget) || budget.isSpent()) {
            return false;
        }
        // At once: a pass over a library that changes between frames could
        // miss a track or see one twice (a few milliseconds for 20,000).
        for (const AssetItem* item : m_database->assets()) {
            if (item != nullptr && item->m_properties.m_persistentID != 0) {
                merge.seen.emplace(item->m_properties.m_persistentID, false);
            }
        }
        merge.enter(Step::MatchingAtPath);
    }
    if (merge.step == Step::MatchingAtPath) {
        if (!matchAtPath(merge, budget)) {
            return false;
        }
        merge.enter(Step::SettlingDisplaced);
    }
    if (merge.step == Step::SettlingDisplaced) {
        if (!settleDisplaced(merge, budget)) {
            return false;
        }
        merge.enter(Step::IndexingLost);
    }
    if (merge.step == Step::IndexingLost) {
        if (!indexLostTracks(merge, budget)) {
            return false;
        }
        merge.enter(Step::MatchingElsewhere);
    }
    if (merge.step == Step::MatchingElsewhere) {
        if (!matchElsewhere(merge, budget)) {
            return false;
        }
        findKeptAsideTracks(merge);
        merge.enter(Step::AwaitingKeptAside);
    }
    if (merge.step == Step::AwaitingKeptAside) {
        if (merge.found.valid()) {
            if (!wait && merge.found.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                return false;
            }
            for (std::unique_ptr<AssetItem>& item : merge.found.get()) {
                const uint64_t id = item->m_properties.m_persistentID;
                merge.kept.emplace(id, std::move(item));
            }
        }
        merge.enter(Step::ApplyingDisplaced);
    }
    if (merge.step == Step::ApplyingDisplaced) {
        if (!applyDisplaced(merge, budget)) {
            return false;
        }
        merge.enter(Step::AddingNew);
    }
    if (merge.step == Step::AddingNew) {
        if (!addNewTracks(merge, budget)) {
            return false;
        }
        merge.enter(Step::FindingGone);
    }
    if (merge.step == Step::FindingGone) {
        if (!findGoneTracks(merge, budget)) {
            return false;
        }
        merge.enter(Step::KeepingGone);
    }
    if (merge.step == Step::KeepingGone) {
        if (!keepGoneTracks(merge, budget)) {
            return false;
        }
        merge.enter(Step::Merged);
    }
    return true;
}

AssetItem* AssetMgr::localTrack(uint64_t persistentID) const
{
    int32_t index = 0;
    return m_database->getIndexByPersistentID(persistentID, index) ? m_database->assetAt(index) : nullptr;
}

bool AssetMgr::matchAtPath(LibraryScanMerge& merge, StepBudget& budget)
{
    // Files at paths the library knows first: a track whose file is still
    // in place is never taken by a file found elsewhere (a copy).
    const zo::vekit::SimplePtrArray<AssetProperties*>& scan = *merge.scan;
    for (; merge.next < scan.count() && !budget.isSpent(); ++merge.next, budget.spend()) {
        const AssetProperties* track = scan[merge.next];
        const auto known = merge.seen.find(track->m_persistentID);
        const AssetItem* item = known != merge.seen.end() ? localTrack(known->first) : nullptr;
        if (item == nullptr) {
            merge.elsewhere.push_back(track);
            continue;
        }
        const int32_t index = item->m_properties.m_resID.resid;
        // New tags alone keep the track whole; other audio is settled once
        // every file at a known path was seen (it may be another's), and
        // the record takes the file's tags and content then, with the cues
        // and analysis that go with them: a catalog saved before still
        // tells the change.
        const bool twinsFile = isTwinsFile(merge, item->m_properties, *track);
        if (twinsFile || isOtherContent(item->m_properties, *track)) {
            LibraryScanMerge::Displaced displaced;
            displaced.before = item->m_properties;
            displaced.now = track;
            displaced.twinsFile = twinsFile;
            merge.displaced.push_back(std::move(displaced));
        } else {
            m_database->copyMediaLibraryTags(index, *track);
        }
        known->second = true;
    }
    return merge.next == scan.count();
}

bool AssetMgr::isTwinsFile(LibraryScanMerge& merge, const AssetProperties& track, const AssetProperties& found)
{
    // The same audio, and the content key another track's file had.
    const FileContentKey key = found.getContentKey();
    if (!key.isKnown() || key == track.getContentKey() || isOtherContent(track, found)
        || !track.getFileDigest().isKnown() || !found.getFileDigest().isKnown()) {
        return false;
    }
    // Indexed at the first file that asks: most scans retag nothing.
    if (!merge.byContentIndexed) {
        merge.byContentIndexed = true;
        for (const AssetItem* item : m_database->assets()) {
            if (item != nullptr && !item->isRecording() && item->m_properties.getContentKey().isKnown()) {
                merge.byContent.emplace(item->m_properties.getContentKey(), item->m_properties.m_persistentID);
            }
        }
    }
    const auto [first, last] = merge.byContent.equal_range(key);
    return std::any_of(first, last, [&track](const auto& other) { return other.second != track.m_persistentID; });
}

bool AssetMgr::settleDisplaced(LibraryScanMerge& merge, StepBudget& budget)
{
    // Two passes: the displaced tracks indexed by their old audio, then
    // each one's file matched against them.
    const std::size_t count = merge.displaced.size();
    for (; merge.next < 2 * count && !budget.isSpent(); ++merge.next, budget.spend()) {
        LibraryScanMerge::Displaced& displaced = merge.displaced[merge.next % count];
        if (merge.next < count) {
            const AssetProperties& before = displaced.before;
            if (before.getFileDigest().isKnown()) {
                merge.displacedByDigest.emplace(before.getFileDigest().bytes, merge.next);
            }
            if (before.getContentKey().isKnown()) {
                merge.displacedByKey.emplace(before.getContentKey(), merge.next);
            }
        } else {
            takeDisplaced(merge, *displaced.now);
        }
    }
    return merge.next == 2 * count;
}

bool AssetMgr::takeDisplaced(LibraryScanMerge& merge, const AssetProperties& found)
{
    const auto isFree = [&](std::size_t i) {
        LibraryScanMerge::Displaced& candidate = merge.displaced[i];
        return candidate.takenBy == 0 && candidate.before.m_persistentID != found.m_persistentID
            && isSameFile(candidate.before, found);
    };
    // The same file first (its content key, confirmed by its audio), then
    // the same audio: of twins, each file takes what its own track held.
    std::optional<std::size_t> taken;
    const auto [first, last] = merge.displacedByKey.equal_range(found.getContentKey());
    for (auto candidate = first; !taken && found.getContentKey().isKnown() && candidate != last; ++candidate) {
        if (isFree(candidate->second)) {
            taken = candidate->second;
        }
    }
    if (!taken && found.getFileDigest().isKnown()) {
        const auto [from, to] = merge.displacedByDigest.equal_range(found.getFileDigest().bytes);
        for (auto candidate = from; !taken && candidate != to; ++candidate) {
            if (isFree(candidate->second)) {
                taken = candidate->second;
            }
        }
    }
    if (!taken) {
        return false;
    }
    merge.displaced[*taken].takenBy = found.m_persistentID;
    merge.displacedByTaker.emplace(found.m_persistentID, *taken);
    zo::logger::Logger::instance().logf("AssetMgr: \"%s\" found moved to %s; it keeps its cues and analysis\n",
        zo::vekit::loggableText(merge.displaced[*taken].before.m_title.c_str()).c_str(),
        zo::vekit::loggableText(found.getFilePath().c_str()).c_str());
    return true;
}

bool AssetMgr::applyDisplaced(LibraryScanMerge& merge, StepBudget& budget)
{
    // Three passes over the files, as a frame's share allows: the analysis
    // results of each audio another file holds now are moved aside (in a
    // swap each track's take the other's name), the rest of the displaced
    // tracks' results and decoded copies go, then the results moved aside
    // take the names of the files that hold their audio. Then each track
    // takes its file's tags and the cues and analysis of the audio it holds,
    // or loses its own, a group of tracks that change together at a time.
    const std::size_t count = merge.displaced.size();
    const std::unique_ptr<TrackProfileFiles> profiles = count == 0 ? nullptr : profileFiles();
    for (; merge.next < 3 * count && !budget.isSpent(); ++merge.next, budget.spend()) {
        const LibraryScanMerge::Displaced& displaced = merge.displaced[merge.next % count];
        const uint64_t id = displaced.before.m_persistentID;
        const std::size_t pass = merge.next / count;
        if (pass == 0) {
            if (profiles && displaced.takenBy != 0) {
                profiles->moveAside(id);
            }
        } else if (pass == 1) {
            // A twin's file that took no other track's keeps its own.
            if (displaced.twinsFile && merge.displacedByTaker.count(id) == 0) {
                continue;
            }
            if (profiles) {
                profiles->remove(id);
            }
            m_cache->discardCopyOf(id);
        } else if (profiles && displaced.takenBy != 0) {
            profiles->moveBack(id, displaced.takenBy);
        }
    }
    if (merge.next < 3 * count) {
        return false;
    }
    if (merge.displacedGroups.empty() && count != 0) {
        groupDisplaced(merge);
    }
    for (; merge.nextDisplacedGroup < merge.displacedGroups.size() && !budget.isSpent(); ++merge.nextDisplacedGroup) {
        for (const std::size_t index : merge.displacedGroups[merge.nextDisplacedGroup]) {
            applyDisplacedAudio(merge, index);
            budget.spend();
        }
    }
    if (merge.nextDisplacedGroup < merge.displacedGroups.size()) {
        return false;
    }
    keepDisplacedCopies(merge);
    std::unordered_map<uint64_t, uint64_t> moves;
    for (const LibraryScanMerge::Displaced& displaced : merge.displaced) {
        if (displaced.takenBy != 0) {
            moves.emplace(displaced.before.m_persistentID, displaced.takenBy);
        }
    }
    noteMovedTracks(moves);
    return true;
}

void AssetMgr::groupDisplaced(LibraryScanMerge& merge)
{
    // Each file takes at most one track's old audio and each old audio goes
    // to at most one file: the tracks form chains and rings, walked from
    // the track whose own file took nothing (or anywhere in a ring).
    const std::size_t count = merge.displaced.size();
    std::map<uint64_t, std::size_t> indexOf;
    for (std::size_t i = 0; i < count; ++i) {
        indexOf.emplace(merge.displaced[i].before.m_persistentID, i);
    }
    std::vector<bool> grouped(count, false);
    const auto walk = [&](std::size_t first) {
        std::vector<std::size_t> group;
        uint64_t newFile = 0;
        for (std::size_t at = first; !grouped[at];) {
            grouped[at] = true;
            group.push_back(at);
            const uint64_t taker = merge.displaced[at].takenBy;
            const auto next = taker != 0 ? indexOf.find(taker) : indexOf.end();
            if (next == indexOf.end()) {
                newFile = taker;
                break;
            }
            at = next->second;
        }
        if (newFile != 0) {
            merge.displacedGroupOfNewFile.emplace(newFile, std::move(group));
        } else {
            merge.displacedGroups.push_back(std::move(group));
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (merge.displacedByTaker.count(merge.displaced[i].before.m_persistentID) == 0) {
            walk(i);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!grouped[i]) {
            walk(i);
        }
    }
}

void AssetMgr::applyDisplacedAudio(LibraryScanMerge& merge, std::size_t index)
{
    const LibraryScanMerge::Displaced& displaced = merge.displaced[index];
    const uint64_t id = displaced.before.m_persistentID;
    AssetItem* item = localTrack(id);
    if (item == nullptr) {
        return;
    }
    m_database->copyMediaLibraryTags(item->m_properties.m_resID.resid, *displaced.now);
    // What the track held, should no file hold its old audio now (cut
    // short, written over): kept aside as a removed track's is, till that
    // audio comes back.
    const auto keepAside = [&] {
        if (displaced.takenBy != 0) {
            return;
        }
        auto copy = std::make_unique<AssetItem>(true);
        copy->m_filename = item->m_filename;
        copy->m_properties = displaced.before;
        merge.displacedCopies.push_back(std::move(copy));
    };
    // The displaced track whose old audio this file holds now, if any.
    const auto source = merge.displacedByTaker.find(id);
    if (source != merge.displacedByTaker.end()) {
        keepAside();
        item->m_properties.takeAudioAnalysis(merge.displaced[source->second].before);
        return;
    }
    // The audio a kept track held, back (a file cut short, then copied
    // again whole).
    const std::optional<uint64_t> keptID = merge.match ? merge.match->movedFrom(displaced.now) : std::nullopt;
    if (const auto kept = keptID ? merge.kept.find(*keptID) : merge.kept.end(); kept != merge.kept.end()) {
        item->m_properties.takeAudioAnalysis(kept->second->m_properties);
        merge.givenBack.insert(*keptID);
        merge.kept.erase(kept);
        zo::logger::Logger::instance().logf("AssetMgr: %s holds audio it held before; its cues and analysis are back\n",
            zo::vekit::loggableText(displaced.now->getFilePath().c_str()).c_str());
        return;
    }
    if (displaced.twinsFile) {
        return;
    }
    // Another file at the same path (a new version saved over it, the file
    // cut short, another drive of the same layout): its decoded copy, tempo,
    // grid, replay gain and cues belonged to the old audio. It is decoded
    // and analysed again, and the new results replace the old.
    zo::logger::Logger::instance().logf("AssetMgr: %s changed; it is decoded and analysed again\n",
        zo::vekit::loggableText(displaced.now->getFilePath().c_str()).c_str());
    keepAside();
    item->m_properties.forgetAudioAnalysis();
}

void AssetMgr::keepDisplacedCopies(LibraryScanMerge& merge)
{
    // Written with no track leaving the library: each stays, with its
    // file's new audio.
    RemovedTracks* removed = removedTracks();
    if (removed != nullptr && !merge.displacedCopies.empty()) {
        m_keptAside.push_back({ removed->keepInBackground(std::move(merge.displacedCopies)), {} });
    }
    merge.displacedCopies.clear();
}

void AssetMgr::noteMovedTracks(const std::unordered_map<uint64_t, uint64_t>& moves)
{
    // Moves of one merge happen at once (two files that swapped names):
    // what earlier merges moved to one of their sources follows it.
    for (auto& [oldID, newID] : m_movedTracks) {
        if (const auto further = moves.find(newID); further != moves.end()) {
            newID = further->second;
        }
    }
    for (const auto& [from, to] : moves) {
        m_movedTracks[from] = to;
    }
    std::erase_if(m_movedTracks, [](const auto& move) { return move.first == move.second; });
}

uint64_t AssetMgr::currentTrackID(uint64_t id) const
{
    const auto moved = m_movedTracks.find(id);
    return moved != m_movedTracks.end() ? moved->second : id;
}

std::unique_ptr<TrackProfileFiles> AssetMgr::profileFiles() const
{
    return m_folders ? std::make_unique<TrackProfileFiles>(m_folders->getProfilesPath()) : nullptr;
}

bool AssetMgr::indexLostTracks(LibraryScanMerge& merge, StepBudget& budget)
{
    // The tracks whose path the scan no longer saw, by content: a file moved
    // or renamed while the application was closed is found among them in
    // this same scan.
    for (; merge.nextSeen != merge.seen.end() && !budget.isSpent(); ++merge.nextSeen, budget.spend()) {
        const auto& [persistentID, seen] = *merge.nextSeen;
        const AssetItem* item = seen ? nullptr : localTrack(persistentID);
        if (item == nullptr || item->isRecording()) {
            continue;
        }
        if (item->m_properties.getContentKey().isKnown()) {
            merge.lostByContent.emplace(item->m_properties.getContentKey(), persistentID);
        }
        if (item->m_properties.getFileDigest().isKnown()) {
            merge.lostByDigest.emplace(item->m_properties.getFileDigest().bytes, persistentID);
        }
    }
    return merge.nextSeen == merge.seen.end();
}

bool AssetMgr::matchElsewhere(LibraryScanMerge& merge, StepBudget& budget)
{
    const LibraryScanMerge::SeenTracks& known = merge.seen;
    const auto isLost = [&known](uint64_t persistentID) {
        const auto node = known.find(persistentID);
        return node != known.end() && !node->second;
    };
    for (; merge.next < merge.elsewhere.size() && !budget.isSpent(); ++merge.next, budget.spend()) {
        const AssetProperties* track = merge.elsewhere[merge.next];
        const AssetItem* moved = nullptr;
        const auto [first, last] = merge.lostByContent.equal_range(track->getContentKey());
        for (auto candidate = first; track->getContentKey().isKnown() && candidate != last; ++candidate) {
            const AssetItem* item = isLost(candidate->second) ? localTrack(candidate->second) : nullptr;
            if (item != nullptr && isSameFile(item->m_properties, *track)) {
                moved = item;
                break;
            }
        }
        // Retagged as it moved: its audio digest alone tells.
        if (moved == nullptr && track->getFileDigest().isKnown()) {
            const auto [from, to] = merge.lostByDigest.equal_range(track->getFileDigest().bytes);
            for (auto candidate = from; candidate != to; ++candidate) {
                const AssetItem* item = isLost(candidate->second) ? localTrack(candidate->second) : nullptr;
                if (item != nullptr && isSameFile(item->m_properties, *track)) {
                    moved = item;
                    break;
                }
            }
        }
        AssetProperties match(false);
        if (moved == nullptr && takeDisplaced(merge, *track)) {
            // A displaced track's old audio (renamed aside as a new version
            // took its name): a new track with its cues and analysis.
            merge.unknown.push_back(track);
            continue;
        }
        if (moved == nullptr) {
            // The music library gave the same song a new id (its tags are
            // the same); never a track known to hold other content.
            const auto isLostWithTheSameContent = [&](const AssetProperties& candidate) {
                return isLost(candidate.m_persistentID) && !isOtherContent(candidate, *track);
            };
            if (m_database->findMatchingAsset(*track, match, isLostWithTheSameContent)) {
                moved = m_database->assetAt(match.m_resID.resid);
            }
        }
        if (moved == nullptr) {
            merge.unknown.push_back(track);
            continue;
        }
        // Keep its index and its decoded copy under the new id.
        const int32_t index = moved->m_properties.m_resID.resid;
        const uint64_t oldID = moved->m_properties.m_persistentID;
        zo::logger::Logger::instance().logf("AssetMgr: \"%s\" found moved to %s; it keeps its cues and analysis\n",
            zo::vekit::loggableText(moved->m_properties.m_title.c_str()).c_str(),
            zo::vekit::loggableText(track->getFilePath().c_str()).c_str());
        m_database->copyMediaLibraryTags(index, *track);
        m_cache->rekeyCachedAsset(oldID, track->m_persistentID);
        if (const std::unique_ptr<TrackProfileFiles> profiles = profileFiles()) {
            profiles->move(oldID, track->m_persistentID);
        }
        noteMovedTracks({ { oldID, track->m_persistentID } });
        merge.seen.erase(oldID);
        merge.seen[track->m_persistentID] = true;
    }
    return merge.next == merge.elsewhere.size();
}

KnownSongFiles AssetMgr::knownSongFiles() const
{
    KnownSongFiles known;
    for (const AssetItem* item : m_database->assets()) {
        if (item == nullptr || item->isRecording()) {
            continue;
        }
        const AssetProperties& track = item->m_properties;
        if (track.getContentKey().isKnown()) {
            known.emplace(track.m_persistentID,
                KnownSongFile {
                    track.getContentKey(), track.getFileDigest(), track.getFileModified(), track.getDurationMs() });
        }
    }
    return known;
}

KnownSongFilesReader AssetMgr::keptAsideSongFiles() const
{
    if (!m_folders) {
        return nullptr;
    }
    const String folder = zo::vekit::joinPath(m_folders->getPrivatePath(), String(kRemovedTracksFolder));
    return [folder] { return RemovedTracks(folder).knownFiles(); };
}

void AssetMgr::storeFileDigests(const KnownSongFiles& digests)
{
    for (const auto& [persistentID, file] : digests) {
        int32_t index = 0;
        AssetItem* item
            = m_database->getIndexByPersistentID(persistentID, index) ? m_database->assetAt(index) : nullptr;
        if (item != nullptr && item->m_properties.getContentKey() == file.key) {
            item->m_properties.setFileDigest(file.digest);
            if (file.modified != 0) {
                item->m_properties.setFileModified(file.modified);
            }
        }
    }
}

RemovedTracks* AssetMgr::removedTracks()
{
    if (!m_removedTracks && m_folders) {
        // The library's clock tells the kept tracks' days too.
        m_removedTracks = std::make_unique<RemovedTracks>(
            zo::vekit::joinPath(m_folders->getPrivatePath(), String(kRemovedTracksFolder)), m_clock);
    }
    return m_removedTracks.get();
}

void AssetMgr::discardExpiredTracks(std::size_t limit)
{
    if (m_removedTracks) {
        const std::set<uint64_t> expired = m_removedTracks->takeExpiredTracks();
        m_expiredTracks.insert(m_expiredTracks.end(), expired.begin(), expired.end());
    }
    const std::unique_ptr<TrackProfileFiles> profiles = m_expiredTracks.empty() ? nullptr : profileFiles();
    for (std::size_t done = 0; done < limit && !m_expiredTracks.empty(); ++done) {
        const uint64_t id = m_expiredTracks.back();
        m_expiredTracks.pop_back();
        // A file at its path again is a track of its own, with its own copy.
        if (localTrack(id) != nullptr) {
            continue;
        }
        m_cache->discardCopyOf(id);
        if (profiles) {
            profiles->remove(id);
        }
    }
}

void AssetMgr::findKeptAsideTracks(LibraryScanMerge& merge)
{
    // Tracks a scan had removed come back with what they held, under the
    // scan's tags: found at their path, or, moved or renamed meanwhile, as
    // the same file (confirmed by its whole content where it was read).
    RemovedTracks* removed = removedTracks();
    // The files at known paths that hold audio no displaced track had: a
    // kept track's, put back whole after it was cut short.
    std::vector<const AssetProperties*> changed;
    for (const LibraryScanMerge::Displaced& displaced : merge.displaced) {
        if (merge.displacedByTaker.count(displaced.now->m_persistentID) == 0) {
            changed.push_back(displaced.now);
        }
    }
    // Most scans find no new or changed file: the kept tracks' files are
    // not read.
    if (removed == nullptr || (merge.unknown.empty() && changed.empty())) {
        return;
    }
    auto match = std::make_shared<MovedFileMatch>(merge.scan, merge.unknown, changed);
    merge.match = match;
    // The files are read on the thread of the kept tracks' writes, after
    // the keeps and drops asked before.
    merge.found = removed->findInBackground(
        match->ids(), [match](const AssetProperties& kept) { return match->isMovedFile(kept); });
}

bool AssetMgr::addNewTracks(LibraryScanMerge& merge, StepBudget& budget)
{
    for (; merge.next < merge.unknown.size() && !budget.isSpent(); ++merge.next, budget.spend()) {
        const AssetProperties* track = merge.unknown[merge.next];
        std::unique_ptr<AssetItem> back;
        if (const auto byID = merge.kept.find(track->m_persistentID); byID != merge.kept.end()) {
            back = std::move(byID->second);
            merge.kept.erase(byID);
        } else if (const std::optional<uint64_t> movedFrom
            = merge.match ? merge.match->movedFrom(track) : std::nullopt) {
            if (const auto byContentID = merge.kept.find(*movedFrom); byContentID != merge.kept.end()) {
                back = std::move(byContentID->second);
                merge.kept.erase(byContentID);
                zo::logger::Logger::instance().logf(
                    "AssetMgr: \"%s\" found moved to %s; its cues and analysis are back\n",
                    zo::vekit::loggableText(back->m_properties.m_title.c_str()).c_str(),
                    zo::vekit::loggableText(track->getFilePath().c_str()).c_str());
            }
        }
        AssetProperties record = back ? back->m_properties : *track;
        if (back && isOtherContent(record, *track)) {
            // Found at its path but with other content (another drive of
            // the same layout): nothing learnt from the old audio comes back.
            zo::logger::Logger::instance().logf(
                "AssetMgr: %s holds other audio than before; it is decoded and analysed again\n",
                zo::vekit::loggableText(track->getFilePath().c_str()).c_str());
            record.forgetAudioAnalysis();
            m_cache->discardCopyOf(track->m_persistentID);
            if (const std::unique_ptr<TrackProfileFiles> profiles = profileFiles()) {
                profiles->remove(track->m_persistentID);
            }
        }
        if (back && back->m_properties.m_persistentID != track->m_persistentID) {
            noteMovedTracks({ { back->m_properties.m_persistentID, track->m_persistentID } });
        }
        // A displaced track's old audio, renamed aside: a kept record of
        // the same audio wins.
        const auto displaced = merge.displacedByTaker.find(track->m_persistentID);
        if (displaced != merge.displacedByTaker.end() && (!back || isOtherContent(back->m_properties, *track))) {
            record.takeAudioAnalysis(merge.displaced[displaced->second].before);
        }
        // The tracks that gave their old audio's cues to it change with it.
        if (const auto group = merge.displacedGroupOfNewFile.find(track->m_persistentID);
            group != merge.displacedGroupOfNewFile.end()) {
            for (const std::size_t index : group->second) {
                applyDisplacedAudio(merge, index);
            }
        }
        if (back) {
            merge.givenBack.insert(back->m_properties.m_persistentID);
            // The file as the scan sees it now: its id (its path) and tags.
            record.m_persistentID = track->m_persistentID;
            record.copyMediaLibraryTags(*track);
        }
        int32_t index = 0;
        if (m_cache->addCachedAsset(record, index)) {
            merge.added = true;
        }
    }
    if (merge.next < merge.unknown.size()) {
        return false;
    }
    keepDisplacedCopies(merge);
    // Their kept copies stay (those found but not given back, a file found
    // both at its path and moved, for good) until a catalog started after
    // the last of them joined is on disk.
    if (!merge.givenBack.empty()) {
        m_givenBack.push_back({ std::move(merge.givenBack), m_database->catalogWritesStarted() });
        merge.givenBack.clear();
    }
    return true;
}

void AssetMgr::dropGivenBackCopies()
{
    RemovedTracks* removed = removedTracks();
    while (removed != nullptr && !m_givenBack.empty() && m_database->catalogWrittenUpTo() > m_givenBack.front().after) {
        m_keptAside.push_back({ removed->dropInBackground(std::move(m_givenBack.front().persistentIDs)), {} });
        m_givenBack.erase(m_givenBack.begin());
    }
}

bool AssetMgr::findGoneTracks(LibraryScanMerge& merge, StepBudget& budget)
{
    for (; merge.nextSeen != merge.seen.end() && !budget.isSpent(); ++merge.nextSeen, budget.spend()) {
        const auto& [persistentID, seen] = *merge.nextSeen;
        int32_t index = 0;
        // A track that left the library while the merge went on is not
        // ours to remove.
        if (seen || !m_database->getIndexByPersistentID(persistentID, index)) {
            continue;
        }
        if (m_database->isRecording(index)) {
            AssetProperties recording(false);
            m_database->getAssetProperties(index, recording);
            if (!zo::vekit::fileExists(recording.getFilePath())) {
                m_database->removeAsset(index);
            }
        } else if (!m_database->isMissing(index)) {
            merge.gone.push_back(persistentID);
        }
    }
    return merge.nextSeen == merge.seen.end();
}

bool AssetMgr::keepGoneTracks(LibraryScanMerge& merge, StepBudget& budget)
{
    // Copies go to the disk on a thread of their own; the tracks stay in
    // the library until their copy is written, so a quit or a failed write
    // in between loses nothing.
    RemovedTracks* removed = removedTracks();
    for (; merge.next < merge.gone.size() && !budget.isSpent(); ++merge.next, budget.spend()) {
        const uint64_t persistentID = merge.gone[merge.next];
        const AssetItem* item = localTrack(persistentID);
        if (item == nullptr) {
            continue;
        }
        if (removed == nullptr) {
            m_database->removeAsset(item->m_properties.m_resID.resid);
            continue;
        }
        auto copy = std::make_unique<AssetItem>(true);
        copy->m_filename = item->m_filename;
        copy->m_properties = item->m_properties;
        merge.goneCopies.push_back(std::move(copy));
        merge.goneCopied.push_back(persistentID);
        // Kept again before its earlier copy was dropped: that drop would
        // take the new copy too.
        for (GivenBack& given : m_givenBack) {
            given.persistentIDs.erase(persistentID);
        }
    }
    if (merge.next < merge.gone.size()) {
        return false;
    }
    if (!merge.goneCopies.empty()) {
        m_keptAside.push_back({ removed->keepInBackground(std::move(merge.goneCopies)), std::move(merge.goneCopied) });
    }
    return true;
}

bool AssetMgr::enterKeptAside(bool wait, StepBudget& budget)
{
    // In the order asked (each write waits for the one before).
    while (!m_keptAside.empty()) {
        KeptAside& first = m_keptAside.front();
        if (!wait && first.written.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return true;
        }
        if (!first.written.get()) {
            // Without their copy they would lose their cues for good: they
            // stay until a later scan can keep them.
            if (!first.persistentIDs.empty()) {
                zo::logger::Logger::instance().logf("AssetMgr: %zu tracks the scan no longer sees stay in the "
                                                    "library: they could not be kept aside\n",
                    first.persistentIDs.size());
            }
        } else {
            for (; first.entered < first.persistentIDs.size() && !budget.isSpent(); ++first.entered, budget.spend()) {
                if (const AssetItem* item = localTrack(first.persistentIDs[first.entered])) {
                    m_database->removeAsset(item->m_properties.m_resID.resid);
                    first.removedAny = true;
                }
            }
            if (first.entered < first.persistentIDs.size()) {
                return true;
            }
            // The lists are made again once, when all of them have left.
            m_unseenTracksRemoved = m_unseenTracksRemoved || first.removedAny;
        }
        m_keptAside.erase(m_keptAside.begin());
    }
    return false;
}

void AssetMgr::mergePlaylists(std::vector<std::shared_ptr<PlaylistData>>& incoming, bool prune)
{
    m_database->mergePlaylists(incoming, prune);
}

void AssetMgr::loadPlaylistFiles()
{
    m_dirReader->loadPlaylistFiles();
    if (!m_movedTracks.empty()) {
        m_database->followMovedTracks([this](uint64_t id) { return currentTrackID(id); });
    }
}

void AssetMgr::refreshSongLibItems(zo::vekit::SimplePtrArray<SongProcessEntry*>& items)
{
    refreshSongLibItems(items, 0, items.count());
}

void AssetMgr::refreshSongLibItems(
    const zo::vekit::SimplePtrArray<SongProcessEntry*>& items, std::size_t first, std::size_t count)
{
    for (std::size_t i = first; i < first + count && i < items.count(); ++i) {
        SongProcessEntry* item = items[i];
        if (!item->m_guid.isEmpty()) {
            AssetProperties properties(false);
            if (m_soundCloudStore && m_soundCloudStore->findAssetByGuid(item->m_guid, properties)) {
                item->m_analysed = properties.getAnalysisInfo().isComplete();
            }
            continue;
        }
        // In place: a copy of each record of a large music folder would
        // hold the frame (the path is in no lookup of the library).
        if (AssetItem* track = localTrack(item->m_persistentID)) {
            track->m_properties.setFilePath(item->m_filePath);
            item->m_analysed = track->m_properties.getAnalysisInfo().isComplete();
        }
    }
}

void AssetMgr::removeMissingTracks()
{
    m_historyReloadPending = 1;
    m_database->removeMissingAssets();
}

bool AssetMgr::addRecording(
    const AssetProperties& record, const String& filePath, int32_t& index, const String& historyID)
{
    return m_dirReader->addRecording(record, filePath, index, historyID);
}

void AssetMgr::setRecordingInfo(const AssetResID& resID, const String& title, const String& filePath)
{
    if (resID.restype == kResTypeRecording) {
        m_database->setRecordingInfo(resID.resid, title, filePath, m_dirReader->getRelativePath(filePath));
    }
}

void AssetMgr::deleteRecording(const AssetResID& resID)
{
    if (resID.restype == kResTypeRecording && m_database->isRecording(resID.resid)) {
        m_database->removeAsset(resID.resid);
    }
}

bool AssetMgr::findRecordingBySessionUID(const zo::vekit::Guid& sessionUID, int32_t& index) const
{
    return m_database->findRecordingBySessionUID(sessionUID, index);
}

void AssetMgr::fillCurrentSessionPlaylist(const std::vector<AssetResID>& loaded)
{
    const auto session = m_database->getCurrentSession();
    if (!session) {
        return;
    }
    session->clearItems();
    for (const AssetResID& resID : loaded) {
        AssetProperties properties(false);
        if (resID.restype == kResTypeSoundCloudTrack) {
            if (m_soundCloudStore && m_soundCloudStore->getAssetPropertiesByIndex(resID.resid, properties)) {
                session->addTrackByPersistentID(idFromText(properties.m_guid.c_str()), false, kResTypeSoundCloudTrack);
            }
        } else if (resID.restype == kResTypeLocal) {
            if (m_database->getAssetProperties(resID.resid, properties)) {
                session->addTrackByPersistentID(properties.m_persistentID, false, kResTypeLocal);
            }
        }
    }
}

void AssetMgr::removeFromNowPlaying(int32_t entryID)
{
    m_database->removeFromNowPlaying(entryID);
}

void AssetMgr::addToNowPlaying(const std::vector<uint32_t>& assetIndices)
{
    // An index past INT32_MAX turns negative, which the database refuses.
    m_database->addToNowPlaying(std::vector<int32_t>(assetIndices.begin(), assetIndices.end()));
}

bool AssetMgr::hasPlaylists()
{
    AssetList rootPlaylists;
    m_database->buildList(8, rootPlaylists, 0, String(), false, nullptr);
    return rootPlaylists.count() > 0;
}

bool AssetMgr::hasHistory() const
{
    const auto& sessions = m_database->getHistoryPlaylists();
    const bool pastSession
        = std::any_of(sessions.begin(), sessions.end(), [](const auto& node) { return !node->isFolder(); });
    return pastSession || hasSessionPlaylistContent();
}

bool AssetMgr::hasGenres()
{
    // Each library track lists a genre ("Unknown" without one): the genre
    // list of a large library need not be built and sorted to tell.
    return m_database->hasLibraryTracks();
}

bool AssetMgr::hasSessionPlaylistContent() const
{
    const auto session = m_database->getCurrentSession();
    return session && session->m_items.size() >= 2;
}

bool AssetMgr::getPlaylistAncestors(int32_t runningID, std::vector<int32_t>& ancestors) const
{
    return m_database->getPlaylistAncestors(runningID, ancestors);
}

bool AssetMgr::getPlaylistGlobalTime(int32_t runningID, int64_t& seconds) const
{
    return m_database->getPlaylistGlobalTime(runningID, seconds);
}

bool AssetMgr::getPlaylistGuid(int32_t runningID, zo::vekit::Guid& guid) const
{
    return m_database->getPlaylistGuid(runningID, guid);
}

bool AssetMgr::rootHasFolders() const
{
    const auto root = m_database->getRootFolder();
    if (!root) {
        return false;
    }
    return std::any_of(root->m_items.begin(), root->m_items.end(), [](const auto& entry) {
        const auto node = entry->getPlaylist();
        return node && node->isFolder();
    });
}

void AssetMgr::collectPlaylistNodes(const std::vector<int32_t>& runningIDs)
{
    m_collectedPlaylistIds.clear();
    if (runningIDs.empty()) {
        return;
    }
    if (const auto first = m_database->findPlaylistByRunningID(runningIDs.front())) {
        if (const auto parent = m_database->findPlaylistByID(first->m_parentID)) {
            m_collectedPlaylistIds.push_back(parent->m_runningID);
        }
    }
    std::vector<uint64_t> visited;
    for (const int32_t runningID : runningIDs) {
        const auto node = m_database->findPlaylistByRunningID(runningID);
        if (node && node->isFolder()) {
            collectFolderTree(*node, visited);
        }
    }
}

void AssetMgr::collectFolderTree(const PlaylistData& folder, std::vector<uint64_t>& visited)
{
    // A damaged tree may hold a folder inside itself: each folder once.
    if (std::find(visited.begin(), visited.end(), folder.m_id) != visited.end()) {
        return;
    }
    visited.push_back(folder.m_id);
    m_collectedPlaylistIds.push_back(folder.m_runningID);
    for (const auto& entry : folder.m_items) {
        const auto node = entry->getPlaylist();
        if (node && node->isFolder()) {
            collectFolderTree(*node, visited);
        }
    }
}

bool AssetMgr::isOutsideCollectedPlaylists(int32_t runningID) const
{
    return std::find(m_collectedPlaylistIds.begin(), m_collectedPlaylistIds.end(), runningID)
        == m_collectedPlaylistIds.end();
}

bool AssetMgr::resolvePlaylistEntryResID(const AssetResID& resID, AssetResID& out)
{
    if (resID.restype != kResTypePlaylistEntry) {
        return false;
    }
    AssetListEntry* row = nullptr;
    const AssetList* list = findOpenRow(m_lists, 9, 19, resID, row);
    AssetItem* asset = nullptr;
    if (list == nullptr || !m_database->resolveAsset(resID, list->m_ownerKey, asset) || asset == nullptr) {
        return false;
    }
    out = asset->m_properties.m_resID;
    return true;
}

bool AssetMgr::resolveAlbumResID(const AssetResID& resID, AssetResID& out)
{
    if (resID.restype != kResTypeAlbumRow) {
        return false;
    }
    AssetListEntry* row = nullptr;
    if (findOpenRow(m_lists, 4, 6, resID, row) == nullptr) {
        return false;
    }
    const int32_t index = m_database->findIndexByAlbumPersistentID(idFromText(row->m_key.c_str()));
    if (index <= 0) {
        return false;
    }
    out = AssetResID(index, kResTypeLocal);
    return true;
}

} // namespace zo::kesk
