#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/library/records/AssetProperties.h"
#include "core/sync/CollectionFileStore.h"
#include "core/sync/WKXReadDelegate.h"
#include "core/sync/WKXWriteDelegate.h"
#include "vekit/base/DirectoryMap.h"

namespace zo::kesk {

class AssetDatabaseLocal;
class SyncJobThread;

// Exchanges the library's track metadata with the collection file of the
// sync folder: imports (fetch, parse, merge), exports (collect, write,
// upload) and cloud checks, one job at a time on a thread of its own.
// Everything that touches the asset database runs on the main thread in
// update(), which the owner calls once per frame; the job thread meets it
// through hand-shake flags and the entries mutex, which the main thread
// only ever try-locks.
class CollectionSync : public WKXWriteDelegate, public WKXReadDelegate {
public:
    // -1 failure, 0 nothing done, 1 done.
    enum eSyncReturnStatus : int { kFailure = -1, kNothingDone = 0, kDone = 1 };
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
    using Handler = std::function<void(eSyncReturnStatus, const TimePoint&)>;

    CollectionSync(std::shared_ptr<DirectoryMap> folders, std::shared_ptr<AssetDatabaseLocal> database,
        std::unique_ptr<CollectionFileStore> fileManager);
    // Stops the current job, fails the file store's waits and joins the job thread.
    ~CollectionSync() override;

    CollectionSync(const CollectionSync&) = delete;
    CollectionSync& operator=(const CollectionSync&) = delete;

    // 2 when a cloud account is present, else 0.
    int getSyncProviderState() const;
    void setSyncProviderAvailbilityChangedHandler(std::function<void(bool)> handler);
    std::optional<std::chrono::system_clock::time_point> getCloudFileInfo() const;

    void requestImport(bool reportFailures);
    // choice 1: the local records win; 2: the cloud entries win.
    void requestFirstSyncImport(int choice);
    void requestExport(bool reportFailures);
    void requestCloudCheck();

    bool isImporting() const;
    bool isExporting() const;
    int currentJob() const { return m_currentJob; }

    // Main thread, once per frame; never blocks.
    void update();
    // Ends the current job early and drops the queued ones.
    void requestStop() { m_stop = true; }

    const std::string& exportPath() const { return m_exportPath; }

    Handler onImportFinished;
    Handler onExportFinished;
    Handler onCloudCheckFinished;

    // Delegate calls of the collection writer and reader (job thread).
    EntryUUID getEntryUUID(const uint64_t& persistentID) override;
    void onProgress(WKXWrite* writer, float fraction, float total) override;
    void onHead(const zo::vekit::String& program) override;
    void onEntry(AssetProperties&& entry) override;
    void onPlaylists(std::shared_ptr<PlaylistItem> root) override;
    void onProgress(float fraction, float total) override;

private:
    friend class SyncJobThread;

    void enqueue(int kind);
    void startNextJob();
    void joinJobThread();
    void resetJobState();
    void runJob(int kind);
    void importBody(bool reportFailures);
    void exportBody(bool reportFailures);
    void cloudCheckBody();
    // Sleeps in steps of 100 microseconds while flag is set and no stop is requested.
    void waitWhileSet(const std::atomic<bool>& flag) const;

    void pumpImport();
    void finishImport();
    void collectExportEntries();
    void finishExport();
    void finishCloudCheck();
    void report(const Handler& handler, eSyncReturnStatus status, const TimePoint& time);

    std::weak_ptr<AssetDatabaseLocal> m_database;
    std::shared_ptr<DirectoryMap> m_folders;
    std::string m_exportPath;
    std::mutex m_entriesMutex;
    std::vector<int> m_jobQueue;
    std::atomic<int> m_currentJob { 0 };
    std::atomic<int> m_result { 0 };
    std::atomic<bool> m_busy { false };
    std::atomic<bool> m_stop { false };
    std::vector<AssetProperties> m_entries; // guarded by m_entriesMutex
    std::atomic<bool> m_importStarted { false };
    std::atomic<bool> m_fileParsed { false };
    std::atomic<bool> m_exportCollectPending { false };
    std::mutex m_fileTimeMutex;
    std::optional<std::chrono::system_clock::time_point> m_lastFileTime; // guarded by m_fileTimeMutex
    std::function<void(bool)> m_availabilityHandler;
    std::unique_ptr<CollectionFileStore> m_fileManager;
    std::unique_ptr<SyncJobThread> m_thread;
};

} // namespace zo::kesk
