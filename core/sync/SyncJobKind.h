#pragma once

namespace zo::kesk {

// The jobs of the collection sync. Imports of kinds 2 to 4 and the export of
// kind 6 report their failures; kinds 3 and 4 are the two choices of the
// first sync (the local record wins, the cloud entry wins).
enum SyncJobKind : int {
    kSyncJobNone = 0,
    kSyncJobImport = 1,
    kSyncJobImportReported = 2,
    kSyncJobImportLocalWins = 3,
    kSyncJobImportCloudWins = 4,
    kSyncJobExport = 5,
    kSyncJobExportReported = 6,
    kSyncJobCloudCheck = 7,
};

inline bool isImportJob(int kind)
{
    return kind >= kSyncJobImport && kind <= kSyncJobImportCloudWins;
}

inline bool isExportJob(int kind)
{
    return kind == kSyncJobExport || kind == kSyncJobExportReported;
}

} // namespace zo::kesk
