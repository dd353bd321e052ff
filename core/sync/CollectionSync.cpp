/*
 * Runs queued sync jobs one by one, splitting each between a job thread that does file work and
 * update(), which does the database work. An import parses files into m_entries, from which
 * pumpImport takes batches to merge; an export has collectExportEntries fill m_entries, which the
 * job thread then writes and pushes. The job thread raises a flag and sleeps until update() clears
 * it, so jobs advance only while update() keeps being called. When m_busy drops, the matching
 * finish method joins the thread, reports, resets the shared state and starts the next job.
 */
#include "core/sync/CollectionSync.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryUuid.h"
#include "core/sync/CollectionMerge.h"
#include "core/sync/SyncJobKind.h"
#include "core/sync/WKXRead.h"
#include "core/sync/WKXWrite.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "zolibs/gp/Thread.h"

namespace zo::kesk {

namespace {

// Imported entries wait for the main thread in batches of at least this many.
constexpr std::size_t kImportBatchSize = 20;
constexpr auto kHandshakePoll = std::chrono::microseconds(100);
// Given to tracks in state 1 when they are collected for an export.
constexpr uint32_t kUUIDStateExported = 2;

CollectionSync::TimePoint nowMicroseconds()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

} // namespace

// The thread of one job; its owner joins it before the next job starts and
// before the sync goes.
class SyncJobThread : public ZO::GP::Thread {
public:
    SyncJobThread(CollectionSync& sync, int kind)
        : m_sync(sync)
        , m_kind(kind)
    {
    }
    void run() override { m_sync.runJob(m_kind); }

private:
    CollectionSync& m_sync;
    int m_kind;
};

// Only a weak reference to the database is kept, so this object does not prolong its life; each
// use has to lock it and cope with null.
CollectionSync::CollectionSync(std::shared_ptr<DirectoryMap> folders, std::shared_ptr<AssetDatabaseLocal> database,
    std::unique_ptr<CollectionFileStore> fileManager)
    : m_database(database)
    , m_folders(std::move(folders))
    , m_fileManager(std::move(fileManager))
{
    resetJobState();
    const std::string folder = std::string(m_folders->getTempPath().c_str()) + "/CollectionSync";
    ::mkdir(m_folders->getTempPath().c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    m_exportPath = folder + "/CollectionExport.wkx";
}

CollectionSync::~CollectionSync()
{
    // The order matters: the stop flag ends the hand-shake waits, shutdown ends waits inside the
    // file store, and only then can the join be sure not to wait for an update() that will not
    // come.
    m_stop = true;
    m_jobQueue.clear();
    if (m_fileManager) {
        m_fileManager->shutdown();
    }
    joinJobThread();
}

int CollectionSync::getSyncProviderState() const
{
    return m_fileManager->hasUbiquityIdentityToken() ? 2 : 0;
}

void CollectionSync::setSyncProviderAvailbilityChangedHandler(std::function<void(bool)> handler)
{
    m_availabilityHandler = std::move(handler);
    // The lambda captures this, which holds because the store is owned here and, being declared
    // after m_availabilityHandler, is destroyed before it.
    m_fileManager->setAvailabilityChangedHandler([this](bool available) {
        if (m_availabilityHandler) {
            m_availabilityHandler(available);
        }
    });
}

std::optional<std::chrono::system_clock::time_point> CollectionSync::getCloudFileInfo() const
{
    return m_fileManager->getFileTimestamp();
}

void CollectionSync::requestImport(bool reportFailures)
{
    enqueue(reportFailures ? kSyncJobImportReported : kSyncJobImport);
}

void CollectionSync::requestFirstSyncImport(int choice)
{
    // Any choice other than 1 or 2 becomes a standard merge that reports its failures.
    enqueue(choice == 2 ? kSyncJobImportCloudWins : choice == 1 ? kSyncJobImportLocalWins : kSyncJobImportReported);
}

void CollectionSync::requestExport(bool reportFailures)
{
    enqueue(reportFailures ? kSyncJobExportReported : kSyncJobExport);
}

void CollectionSync::requestCloudCheck()
{
    enqueue(kSyncJobCloudCheck);
}

bool CollectionSync::isImporting() const
{
    return isImportJob(m_currentJob);
}

bool CollectionSync::isExporting() const
{
    return isExportJob(m_currentJob);
}

// The queue has no lock, so requests have to come from the thread that calls update(). The job
// starts at once if nothing else is running.
void CollectionSync::enqueue(int kind)
{
    m_jobQueue.push_back(kind);
    startNextJob();
}

void CollectionSync::startNextJob()
{
    if (m_currentJob != kSyncJobNone || m_jobQueue.empty() || m_busy) {
        return;
    }
    joinJobThread();
    // Set before the thread exists; otherwise an update() arriving before run() gets going would
    // take the job for finished.
    m_busy = true;
    const int kind = m_jobQueue.front();
    m_jobQueue.erase(m_jobQueue.begin());
    m_currentJob = kind;
    m_thread = std::make_unique<SyncJobThread>(*this, kind);
    // Batch scheduling needs no privilege: a sync job is background work,
    // which the audio, the main thread and a deck's import run ahead of.
    if (!m_thread->start("CollectionSync", SCHED_BATCH, 0)) {
        zo::logger::Logger::instance().log("CollectionSync: could not start the job thread\n");
        // m_currentJob stays set on purpose of the normal ending: the next update() finds the job
        // idle with result -1, reports kFailure and moves on to the next one.
        m_thread.reset();
        m_result = -1;
        m_busy = false;
    }
}

void CollectionSync::joinJobThread()
{
    if (m_thread) {
        m_thread->join();
        m_thread.reset();
    }
}

// Call it only when no job thread is running. Clearing m_stop under a live job would cancel its
// stop request, and clearing the hand-shake flags would release it too early.
void CollectionSync::resetJobState()
{
    m_busy = false;
    m_stop = false;
    m_exportCollectPending = false;
    m_fileParsed = false;
    m_importStarted = false;
    m_currentJob = kSyncJobNone;
    m_result = 0;
    std::lock_guard<std::mutex> lock(m_entriesMutex);
    m_entries.clear();
}

void CollectionSync::runJob(int kind)
{
    if (isImportJob(kind)) {
        // The two first-sync kinds report their failures as well; only the plain import keeps them
        // quiet.
        importBody(kind != kSyncJobImport);
    } else if (isExportJob(kind)) {
        exportBody(kind == kSyncJobExportReported);
    } else {
        cloudCheckBody();
    }
}

// A stop ends the wait with the flag still set, so callers check m_stop before relying on what the
// main thread was to do.
void CollectionSync::waitWhileSet(const std::atomic<bool>& flag) const
{
    while (flag && !m_stop) {
        std::this_thread::sleep_for(kHandshakePoll);
    }
}

void CollectionSync::importBody(bool reportFailures)
{
    m_busy = true;
    {
        std::lock_guard<std::mutex> lock(m_fileTimeMutex);
        m_lastFileTime.reset();
    }
    // Holds back the fetch until update() has run once for this job.
    m_importStarted = true;
    waitWhileSet(m_importStarted);
    std::vector<std::unique_ptr<IncomingCollection>> files;
    try {
        files = m_fileManager->pull();
        for (auto& file : files) {
            if (m_stop) {
                break;
            }
            WKXRead reader(this);
            reader.setStopFlag(&m_stop);
            reader.setReadPlaylists(false);
            const bool parsed = file->read(reader);
            // Checked before parsed, because a read cut short by the stop flag must not be treated
            // as a damaged file.
            if (m_stop) {
                break;
            }
            if (!parsed) {
                // Entries read before the fault are merged all the same; the
                // copies stay for the next import.
                m_fileParsed = true;
                waitWhileSet(m_fileParsed);
                throw std::runtime_error("the collection file cannot be read");
            }
            m_fileParsed = true;
            // pumpImport clears the flag after merging the file's last entries. Until then the
            // next file is not read, so entries of two files do not mix in m_entries and the flag
            // refers to one file at a time.
            waitWhileSet(m_fileParsed);
            {
                std::lock_guard<std::mutex> lock(m_fileTimeMutex);
                m_lastFileTime = file->timestamp();
            }
            file->removeFiles();
        }
        // Reached without a stop only if each file was parsed and handed over, since a parse fault
        // throws past this point.
        if (!m_stop && !files.empty()) {
            m_fileManager->pullMerged();
        }
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("Collection import failed: %s\n", error.what());
        // Overwrites the count of merged entries, so the import ends as kFailure. Without
        // reporting, the count stays: a result of 4 from earlier batches still ends as kDone.
        if (reportFailures) {
            m_result = -1;
        }
    }
    for (auto& file : files) {
        file->removeFiles();
    }
    // Comes last, because finishImport takes a cleared m_busy as the sign that this thread is done
    // with the shared state.
    m_busy = false;
}

void CollectionSync::exportBody(bool reportFailures)
{
    m_busy = true;
    m_exportCollectPending = true;
    // The main thread fills m_entries during this wait, as only it may read the database.
    waitWhileSet(m_exportCollectPending);
    try {
        bool nothingToSend = false;
        {
            std::lock_guard<std::mutex> lock(m_entriesMutex);
            nothingToSend = m_entries.empty();
        }
        if (!m_stop && nothingToSend) {
            // An empty library has nothing to send; that is not a failed write.
            zo::logger::Logger::instance().logf("Nothing to export: the library holds no tracks\n");
            // m_result is still 0 here, so finishExport reports kNothingDone.
            m_busy = false;
            return;
        }
        if (!m_stop) {
            bool written = false;
            {
                // Held for the whole write, since the writer calls back into getEntryUUID, which
                // reads m_entries. The main thread only tries this lock, so a long write does not
                // stall a frame.
                std::lock_guard<std::mutex> lock(m_entriesMutex);
                WKXWrite writer(this);
                writer.setStopFlag(&m_stop);
                written = writer.write(m_exportPath, m_entries, nullptr);
            }
            if (!written) {
                throw std::runtime_error("could not write " + m_exportPath);
            }
        }
        // The export counts only once the file has reached the sync folder.
        if (!m_stop && !m_database.expired()) {
            m_fileManager->push(m_exportPath);
            m_result += 1;
        }
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("Error uploading! %s\n", error.what());
        if (reportFailures) {
            m_result = -1;
        }
    }
    m_busy = false;
}

void CollectionSync::cloudCheckBody()
{
    m_busy = true;
    try {
        m_result = m_fileManager->hasCloudCollection() ? 1 : 0;
    } catch (const std::exception&) {
        m_result = -1;
    }
    m_busy = false;
}

// An exception is logged and leaves m_currentJob as it is, so the next frame takes the job up
// again.
void CollectionSync::update()
{
    try {
        int kind = m_currentJob;
        if (kind == kSyncJobNone) {
            return;
        }
        if (isImportJob(kind)) {
            m_importStarted = false;
            pumpImport();
            finishImport();
            // Read again because finishImport may have started the next job. An export queued
            // behind an import is thus picked up in the same frame.
            kind = m_currentJob;
        }
        if (isExportJob(kind)) {
            collectExportEntries();
            finishExport();
            kind = m_currentJob;
        }
        if (kind == kSyncJobCloudCheck) {
            finishCloudCheck();
        }
        if (m_stop) {
            m_jobQueue.clear();
        }
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("CollectionSync: %s\n", error.what());
    }
}

void CollectionSync::pumpImport()
{
    const std::shared_ptr<AssetDatabaseLocal> database = m_database.lock();
    if (!database) {
        return;
    }
    std::vector<AssetProperties> batch;
    bool fileDone = false;
    {
        std::unique_lock<std::mutex> lock(m_entriesMutex, std::try_to_lock);
        // A file of 45 entries may be merged as 27 while it is still being parsed and the last 18
        // once m_fileParsed is set. If the lock is taken, the next frame tries again.
        if (!lock.owns_lock() || !(m_fileParsed || m_entries.size() >= kImportBatchSize)) {
            return;
        }
        // Swapping lets the lock go before the slow database work, so the reader can keep adding
        // entries meanwhile.
        batch.swap(m_entries);
        // Has to be read under the same lock as the swap. The flag is raised after the last
        // onEntry, so if it is set here the batch holds the file's final entries; read later, it
        // could cover entries that were not taken.
        fileDone = m_fileParsed;
    }
    if (!m_stop && !batch.empty()) {
        m_result += CollectionMerge::applyImportedEntries(*database, batch, m_currentJob);
    }
    // The job thread goes on (and may delete older copies) only once the
    // file's last entries are merged.
    if (fileDone) {
        m_fileParsed = false;
    }
}

void CollectionSync::finishImport()
{
    if (m_busy) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_entriesMutex, std::try_to_lock);
        if (!lock.owns_lock() || !m_entries.empty()) {
            return;
        }
    }
    const int result = m_result;
    // A sum of 5 gives kDone and 0 gives kNothingDone. A stopped import also gives kNothingDone,
    // even if some batches were merged.
    const eSyncReturnStatus status = result < 0 ? kFailure : (!m_stop && result != 0) ? kDone : kNothingDone;
    // Stays at the clock's epoch when no file got as far as having its timestamp recorded.
    TimePoint time {};
    {
        std::lock_guard<std::mutex> lock(m_fileTimeMutex);
        if (m_lastFileTime) {
            time = std::chrono::time_point_cast<std::chrono::microseconds>(*m_lastFileTime);
        }
        m_lastFileTime.reset();
    }
    joinJobThread();
    // Reported before the reset, so the handler still sees the finished kind in currentJob(). A
    // request made from the handler is only queued, and startNextJob below starts it.
    report(onImportFinished, status, time);
    resetJobState();
    startNextJob();
}

void CollectionSync::collectExportEntries()
{
    const std::shared_ptr<AssetDatabaseLocal> database = m_database.lock();
    // Called each frame of an export but acts only while the job thread is waiting for entries. A
    // missed lock leaves the flag set, so the next frame retries.
    if (!database || !m_exportCollectPending) {
        return;
    }
    std::unique_lock<std::mutex> lock(m_entriesMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    // Every track known to the media library, that is with a persistent id.
    const auto& assets = database->assets();
    for (std::size_t i = 0; i < assets.count() && !m_stop; ++i) {
        const AssetItem* item = assets[i];
        if (item == nullptr || item->m_properties.m_persistentID == 0) {
            continue;
        }
        AssetProperties record = item->m_properties;
        // record is a copy, so the new state is written back to the database as well as exported.
        if (record.getZoUIDState() == 1) {
            record.setZoUIDState(kUUIDStateExported);
            database->updateAssetProperties(record, false);
        }
        m_entries.push_back(record);
    }
    // Released before the flag is cleared, so the job thread does not wake up to a mutex that is
    // still held.
    lock.unlock();
    m_exportCollectPending = false;
}

void CollectionSync::finishExport()
{
    if (m_busy) {
        return;
    }
    const int result = m_result;
    // A stop needs no check here: the result becomes positive only after the push has returned.
    const eSyncReturnStatus status = result < 0 ? kFailure : result != 0 ? kDone : kNothingDone;
    // The recorded deletions are dropped only after a completed push; after any other outcome they
    // remain for a later export.
    if (status == kDone) {
        if (const std::shared_ptr<AssetDatabaseLocal> database = m_database.lock()) {
            database->deletionTracker().clear();
            zo::vekit::removeFile(m_folders->getDeletedPlaylistsPath());
        }
    }
    joinJobThread();
    report(onExportFinished, status, nowMicroseconds());
    resetJobState();
    startNextJob();
}

void CollectionSync::finishCloudCheck()
{
    if (m_busy) {
        return;
    }
    const int result = m_result;
    // A check that finds no cloud collection has result 0 and is reported as kDone; finding one
    // gives 1 and kNothingDone. A stopped check counts as a failure.
    const eSyncReturnStatus status = (result < 0 || m_stop) ? kFailure : result == 0 ? kDone : kNothingDone;
    joinJobThread();
    report(onCloudCheckFinished, status, nowMicroseconds());
    resetJobState();
    startNextJob();
}

void CollectionSync::report(const Handler& handler, eSyncReturnStatus status, const TimePoint& time)
{
    if (handler) {
        handler(status, time);
    }
}

// Must not lock the mutex itself: exportBody already holds it on this same thread, and std::mutex
// is not recursive. An id that is not among the entries gets a newly generated UUID with state 1.
EntryUUID CollectionSync::getEntryUUID(const uint64_t& persistentID)
{
    // The export holds the entries mutex while the writer asks.
    for (const AssetProperties& entry : m_entries) {
        if (entry.m_persistentID == persistentID) {
            return { entry.m_zoUID, entry.getZoUIDState() };
        }
    }
    return { sharedUUIDGenerator(), 1 };
}

void CollectionSync::onProgress(WKXWrite* /*writer*/, float /*fraction*/, float /*total*/) { }

void CollectionSync::onHead(const zo::vekit::String& /*program*/) { }

// Called on the job thread from within file->read, while pumpImport may be emptying the same list.
void CollectionSync::onEntry(AssetProperties&& entry)
{
    std::lock_guard<std::mutex> lock(m_entriesMutex);
    m_entries.push_back(std::move(entry));
}

void CollectionSync::onPlaylists(std::shared_ptr<PlaylistItem> /*root*/) { }

void CollectionSync::onProgress(float /*fraction*/, float /*total*/) { }

} // namespace zo::kesk
