/*
 * Merges imported collection records into local track records, value group by value group.
 * applyImportedEntries looks up the local track for each record, takes over the imported UUID
 * where the match was made some other way, and passes the pair to merge. That either keeps the
 * local values or goes on to standardMerge, at times after adjusting the timestamps so that the
 * ordinary rankings favour the cloud. The rankings read the author types and times of local, so
 * standardMerge updates those fields last.
 */
#include "core/sync/CollectionMerge.h"

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/sync/SyncJobKind.h"

namespace zo::kesk {

namespace {

constexpr uint32_t kUUIDStateMerged = 3;

// Removes the cue points of local that the filter selects (last to first),
// then appends copies of those of imported, in imported's order.
template <typename Filter> void replaceCues(AssetProperties& local, const AssetProperties& imported, Filter selects)
{
    // Going down from the end keeps the indices still to be visited valid: removing cue 2 leaves
    // cues 0 and 1 where they were. If imported has no selected cue, local ends up with none of
    // that kind.
    for (std::size_t i = local.getCuePointCount(); i > 0; --i) {
        if (selects(local.getCuePoint(i - 1))) {
            local.removeCuePoint(i - 1, false);
        }
    }
    for (const CuePoint& cue : imported.getCuePoints()) {
        if (selects(cue)) {
            local.addCuePoint(cue, false);
        }
    }
}

bool isGrid(const CuePoint& cue)
{
    return cue.m_type == kCuePointGrid;
}

// The exact complement of isGrid, so grid cues can follow the analysis ranking while the other
// cues follow the general one, and neither replacement touches the other's cues.
bool isNotGrid(const CuePoint& cue)
{
    return cue.m_type != kCuePointGrid;
}

} // namespace

bool CollectionMerge::importedIsNewer(const AssetProperties& local, const AssetProperties& imported)
{
    if (local.getAuthorType() != imported.getAuthorType()) {
        return local.getAuthorType() < imported.getAuthorType();
    }
    return local.getModificationTime() < imported.getModificationTime();
}

bool CollectionMerge::importedAnalysisIsNewer(const AssetProperties& local, const AssetProperties& imported)
{
    if (local.getAuthorType() != imported.getAuthorType()) {
        return local.getAuthorType() < imported.getAuthorType();
    }
    // One locked side is enough to make the lock times decide instead of the modification times.
    // Equal times count as not newer, so local keeps its values on a tie.
    if (local.isLocked() || imported.isLocked()) {
        return local.getLockModificationTime() < imported.getLockModificationTime();
    }
    return local.getModificationTime() < imported.getModificationTime();
}

void CollectionMerge::standardMerge(AssetProperties& local, const AssetProperties& imported)
{
    // Values the local record lacks are always filled in.
    TrackAnalysisInfo info = local.getAnalysisInfo();
    if (!local.hasKey() && imported.hasKey()) {
        info.setUserKey(imported.getKey());
    }
    if (!local.hasBPM() && imported.hasBPM()) {
        info.setUserBPM(imported.getBPM());
    }
    local.setAnalysisInfo(info, false);
    if (!local.hasGridCue() && imported.hasGridCue()) {
        replaceCues(local, imported, isGrid);
    }

    if (importedAnalysisIsNewer(local, imported)) {
        if (local.hasExtendedProperties()) {
            info = local.getAnalysisInfo();
            info.setUserKey(imported.getKey());
            info.setUserBPM(imported.getBPM());
            info.setUserDownbeat(imported.getGridAnchor());
            local.setAnalysisInfo(info, false);
        }
        replaceCues(local, imported, isGrid);
    }

    // Kept in a variable because the modification time and author type it depends on are
    // overwritten further down.
    const bool newer = importedIsNewer(local, imported);
    if (newer) {
        local.m_title = imported.m_title;
        local.m_artist = imported.m_artist;
        local.m_album = imported.m_album;
        local.setGenre(imported.getGenre());
        replaceCues(local, imported, isNotGrid);
    }

    // Also taken before the update below. For example, local unlocked at 10:00 and imported locked
    // at 11:00 gives a locked local record with lock time 11:00; with the times swapped, local
    // stays as it is.
    const bool lockTimeLater = local.getLockModificationTime() < imported.getLockModificationTime();
    if (local.isLocked() != imported.isLocked() && lockTimeLater) {
        local.setLock(imported.isLocked(), false);
    }
    if (lockTimeLater) {
        local.setLockModificationTime(imported.getLockModificationTime());
    }
    if (newer) {
        local.setModificationTime(imported.getModificationTime());
    }
    if (local.getAuthorType() < imported.getAuthorType()) {
        local.setAuthorType(imported.getAuthorType());
    }
}

void CollectionMerge::merge(AssetProperties& local, const AssetProperties& imported, int kind)
{
    if (kind == kSyncJobImportLocalWins) {
        // Stamped now, so that the next export carries the local values as the newer ones.
        const boost::posix_time::ptime now = utcNow();
        local.setModificationTime(now);
        if (local.isLocked()) {
            local.setLockModificationTime(now);
        }
        return;
    }
    if (kind == kSyncJobImportCloudWins) {
        AssetProperties cloud = imported;
        cloud.setLockModificationTime(utcNow());
        // With the earliest possible modification time on local and a fresh lock time on the cloud
        // copy, both time comparisons lean to the cloud. A difference in author type still ranks
        // ahead of them.
        local.setModificationTime(minDateTime());
        standardMerge(local, cloud);
        return;
    }
    standardMerge(local, imported);
}

int CollectionMerge::applyImportedEntries(
    AssetDatabaseLocal& database, const std::vector<AssetProperties>& batch, int kind)
{
    int added = 0;
    for (const AssetProperties& imported : batch) {
        AssetProperties local(true);
        const bool byUUID = !uuidIsNil(imported.m_zoUID) && database.findAssetByUUID(imported.m_zoUID, local);
        if (!byUUID) {
            const bool byPersistentID
                = imported.m_persistentID != 0 && database.findAssetByPersistentID(imported.m_persistentID, local);
            if (!byPersistentID && !database.findMatchingAsset(imported, local)) {
                added += 1;
                continue;
            }
            // The local playlists follow the track to the collection's UUID.
            database.replacePlaylistEntryUUID(local.m_zoUID, imported.m_zoUID);
            local.setZoUIDBytes(imported.m_zoUID);
            local.setZoUIDState(imported.getZoUIDState());
        }
        merge(local, imported, kind);
        // Replaces the state copied from the imported record above, so merged tracks end in the
        // same state however they were matched.
        local.setZoUIDState(kUUIDStateMerged);
        database.updateAssetProperties(local, false);
        // Two merged entries and one without a local track add up to 5. Any nonzero sum makes
        // CollectionSync report the import as done, unless it fails or is stopped.
        added += 2;
    }
    return added;
}

} // namespace zo::kesk
