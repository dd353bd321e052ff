#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/sync/CollectionSync.h"

namespace zo::kesk {

class AssetMgr;
class CloudContainer;
class CollectionFileStore;
class CollectionSyncLink;
class SessionServices;

// The sync time stamp's text: local time written with "%Y-%m-%dT%TZ".
std::string formatSyncTimeStamp(const CollectionSync::TimePoint& time);
CollectionSync::TimePoint parseSyncTimeStamp(const std::string& text);

// The session's side of the collection sync: when to ask for the first-time
// sync, when to look for a newer cloud collection, when to export, what each
// job's report changes, and the stored time of the last successful sync.
// Owns the sync and what it stores through.
class CollectionSyncControl {
public:
    CollectionSyncControl(SessionServices& session, AssetMgr& assets, CollectionSyncLink& link);
    ~CollectionSyncControl();
    CollectionSyncControl(const CollectionSyncControl&) = delete;
    CollectionSyncControl& operator=(const CollectionSyncControl&) = delete;

    // The cloud container the collection sync pushes to and pulls from (the
    // program installs the sync folder's); without one, or a file store,
    // the session runs without collection sync.
    void setCloudContainer(std::unique_ptr<CloudContainer> container);
    // Tests: a file store in place of the cloud container's file manager.
    void setCollectionFileStore(std::unique_ptr<CollectionFileStore> store);
    std::unique_ptr<CollectionSync> createCollectionSync();
    int getCollectionSyncState() const;
    CollectionSync* collectionSync() const { return m_collectionSync.get(); }

    // The session's start: the sync is made once.
    void startCollectionSync();
    // The sync switch turned on: a new sync, unless a job is running.
    void restartCollectionSync();
    // Each frame: the periodic check (while active) and the sync's own update.
    void updateCollectionSync(bool active);
    // The program ends: the running job is asked to stop and reported.
    void stopCollectionSync(bool active);
    // Joins the sync's job thread.
    void releaseCollectionSync() { m_collectionSync.reset(); }

    void checkCollectionSync();
    // kind 0: a cloud check first (or, once asked before, an import); kind 1:
    // an import in which the cloud wins; then an export either way.
    void startFirstTimeSync(int kind);
    // Resign active: an export when playlists changed and the first-time
    // sync has been requested.
    void exportCollectionIfChanged();
    // The stored time of the last successful sync; none when absent, the
    // epoch when it does not parse ("error").
    std::optional<CollectionSync::TimePoint> getSyncTimeStamp() const;
    void storeSyncTimeStamp(const CollectionSync::TimePoint& time);
    void markSyncError();
    void refreshDecksAfterImport();
    void onCollectionImportFinished(CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint& time);
    void onCollectionExportFinished(CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint& time);
    void onCloudCheckFinished(CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint& time);
    void onSyncAvailabilityChanged(bool available);

private:
    SessionServices& m_session;
    AssetMgr& m_assets;
    CollectionSyncLink& m_link;
    // Declared before the sync, so the sync goes first.
    std::unique_ptr<CloudContainer> m_cloudContainer;
    std::unique_ptr<CollectionFileStore> m_collectionFileStore;
    std::unique_ptr<CollectionSync> m_collectionSync;
    int m_syncCountdown;
};

} // namespace zo::kesk
