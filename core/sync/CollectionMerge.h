#pragma once

#include <vector>

#include "core/library/records/AssetProperties.h"

namespace zo::kesk {

class AssetDatabaseLocal;

// How an imported collection entry is merged into the local track record.
// The author type of the last change ranks first, then the modification
// times; tags, analysis values, cue points and the lock are decided apart.
// Nothing here stamps a time except the first sync where the local record wins.
class CollectionMerge {
public:
    // Merges imported into local by the import job kind (SyncJobKind).
    static void merge(AssetProperties& local, const AssetProperties& imported, int kind);

    // Finds the local track of each imported record (by UUID, then persistent
    // id, then content), merges it and writes it back with UUID state 3.
    // Returns what the batch adds to the job's result: 1 per entry without a
    // local track, 2 per merged entry. Main thread only.
    static int applyImportedEntries(AssetDatabaseLocal& database, const std::vector<AssetProperties>& batch, int kind);

    // The standard merge and its two rankings.
    static void standardMerge(AssetProperties& local, const AssetProperties& imported);
    static bool importedIsNewer(const AssetProperties& local, const AssetProperties& imported);
    static bool importedAnalysisIsNewer(const AssetProperties& local, const AssetProperties& imported);
};

} // namespace zo::kesk
