/*
 * Drives the sync through a fake file store and checks which statuses, times and database changes
 * come out. A request queues a job, update on the test thread starts jobs and delivers their
 * results, and the store calls run on a job thread. The test and the fake store share one
 * StoreScript, through which the test chooses failures, supplies the cloud file or holds a job
 * inside the store. Results arrive through the three handlers and are collected in Reports.
 */
#include "core/sync/CollectionSync.h"
#include "core/sync/WKXRead.h"

#include <condition_variable>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "SyncTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "core/sync/WKXWrite.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/FileUtils.h"

using namespace zo::kesk;
using namespace sync_test;
using Status = CollectionSync::eSyncReturnStatus;

namespace {

// A plain collection file standing in for a fetched cloud copy.
class FakeIncoming : public IncomingCollection {
public:
    FakeIncoming(std::string path, std::chrono::system_clock::time_point time)
        : m_path(std::move(path))
        , m_time(time)
    {
    }
    bool read(WKXRead& reader) override { return reader.parseFile(m_path); }
    std::chrono::system_clock::time_point timestamp() const override { return m_time; }
    // The file stays in the scratch folder, so a later pull can hand out the same one again.
    void removeFiles() override { }

private:
    std::string m_path;
    std::chrono::system_clock::time_point m_time;
};

// The file store's behaviour, shared with the test after the sync owns the store.
struct StoreScript {
    std::mutex mutex;
    // Must be notified after blockUntilShutdown is cleared or shutDown is set, or a waiting job
    // sleeps on.
    std::condition_variable changed;
    // Stays set once the store is shut down; a test that reuses the script has to clear it.
    bool shutDown = false;
    bool blockUntilShutdown = false;
    bool failPull = false;
    bool failPush = false;
    bool cloudHasFile = false;
    std::string cloudFile; // plain collection file the pull hands over
    std::chrono::system_clock::time_point cloudTime {};
    std::vector<std::string> pushed; // text of each uploaded file
    // Counted on the job thread and polled by the test, hence atomic.
    std::atomic<int> pulls { 0 };
    std::atomic<int> merged { 0 }; // pullMerged calls

    // Called first by push, pull and hasCloudCollection. With blockUntilShutdown set it holds the
    // job until the test clears the flag or the store is shut down. After a shutdown it throws
    // even if it never had to wait, which is how a job learns that its call was abandoned.
    void waitIfBlocking()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !blockUntilShutdown || shutDown; });
        if (shutDown) {
            throw std::runtime_error("file info never arrived");
        }
    }
};

class FakeStore : public CollectionFileStore {
public:
    explicit FakeStore(std::shared_ptr<StoreScript> script)
        : m_script(std::move(script))
    {
    }
    bool hasUbiquityIdentityToken() const override { return true; }
    void setAvailabilityChangedHandler(std::function<void(bool)> /*handler*/) override { }
    std::optional<std::chrono::system_clock::time_point> getFileTimestamp() const override { return std::nullopt; }
    void push(const std::string& localPath) override
    {
        m_script->waitIfBlocking();
        // Checked after the wait, so a held job can still be made to fail once it is released.
        if (m_script->failPush) {
            throw std::runtime_error("iCloudFileManager::push write failed");
        }
        std::lock_guard<std::mutex> lock(m_script->mutex);
        // Keeps the text and not the path, so the test does not depend on the uploaded file still
        // being there.
        m_script->pushed.push_back(readAll(localPath));
    }
    std::vector<std::unique_ptr<IncomingCollection>> pull() override
    {
        // Counted before the wait, so the test can see that a job has reached the store even while
        // it is held there.
        ++m_script->pulls;
        m_script->waitIfBlocking();
        if (m_script->failPull) {
            throw std::runtime_error("iCloudFileManager::pull No collection in iCloud");
        }
        std::vector<std::unique_ptr<IncomingCollection>> files;
        files.push_back(std::make_unique<FakeIncoming>(m_script->cloudFile, m_script->cloudTime));
        return files;
    }
    void pullMerged() override { ++m_script->merged; }
    bool hasCloudCollection() override
    {
        m_script->waitIfBlocking();
        return m_script->cloudHasFile;
    }
    void shutdown() override
    {
        // The flag is set under the mutex so that a job between testing the condition and going to
        // sleep cannot miss the notification.
        std::lock_guard<std::mutex> lock(m_script->mutex);
        m_script->shutDown = true;
        m_script->changed.notify_all();
    }

private:
    // Shared, because the sync owns and destroys the store while the test goes on reading the
    // script.
    std::shared_ptr<StoreScript> m_script;
};

// Status and time of each finished job, in order of arrival. A missing entry is meaningful too: a
// dropped job reports nothing.
struct Reports {
    std::vector<std::pair<int, CollectionSync::TimePoint>> imports, exports, checks;
};

struct SyncFixture : ::testing::Test {
    testing_support::ScratchFolder scratch;
    std::shared_ptr<DirectoryMap> folders
        = std::make_shared<DirectoryMap>(zo::vekit::String(scratch.path().c_str()), zo::vekit::String(""));
    std::shared_ptr<AssetDatabaseLocal> database = std::make_shared<AssetDatabaseLocal>();
    std::shared_ptr<StoreScript> script = std::make_shared<StoreScript>();
    Reports reports;
    // Declared last so that it is destroyed first: its handlers write to reports, and its job may
    // still use the script, the database and the scratch folder.
    std::unique_ptr<CollectionSync> sync;

    void SetUp() override { makeSync(); }

    // The handlers belong to one sync object, so they are set again here whenever a test creates a
    // new one.
    void makeSync()
    {
        sync = std::make_unique<CollectionSync>(folders, database, std::make_unique<FakeStore>(script));
        sync->onImportFinished
            = [this](Status s, const CollectionSync::TimePoint& t) { reports.imports.emplace_back(s, t); };
        sync->onExportFinished
            = [this](Status s, const CollectionSync::TimePoint& t) { reports.exports.emplace_back(s, t); };
        sync->onCloudCheckFinished
            = [this](Status s, const CollectionSync::TimePoint& t) { reports.checks.emplace_back(s, t); };
    }

    // Pumps update as the frame loop does until the sync is idle.
    void runJobs()
    {
        // The deadline turns a job that never ends into a test failure instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sync->currentJob() != 0 && std::chrono::steady_clock::now() < deadline) {
            sync->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A fatal failure here leaves only this helper; the calling test carries on.
        ASSERT_EQ(sync->currentJob(), 0);
    }

    // Returns the database index, which stays usable for looking the track up after a merge has
    // changed its tags.
    int32_t addTrack(uint64_t persistentID, const char* title)
    {
        auto* item = new AssetItem(true);
        item->m_properties.m_persistentID = persistentID;
        item->m_properties.m_title = title;
        item->m_properties.setZoUIDBytes(sharedUUIDGenerator());
        return database->addAsset(item);
    }

    void writeCloudFile(const std::vector<AssetProperties>& records)
    {
        script->cloudFile = scratch / "cloud.wkx";
        // A file with a head but no collection element: it parses, and gives no entries.
        if (records.empty()) {
            scratch.write("cloud.wkx", "<WKX VERSION=\"17\"><HEAD PROGRAM=\"x\"/></WKX>");
            return;
        }
        WriteRecorder recorder;
        ASSERT_TRUE(WKXWrite(&recorder).write(script->cloudFile, records, nullptr));
    }
};

} // namespace

TEST_F(SyncFixture, ImportStatuses)
{
    struct Case {
        bool reported;
        int choice; // 0: requestImport
        bool failPull;
        int records; // records in the cloud file, all unknown locally
        int expected;
    };
    // Status 1 means that the file had entries, 0 that there was nothing to import, and -1 a
    // failure the user should hear of. The plain import hides its failure as 0; the reported one
    // and both first-sync choices give -1.
    const Case cases[] = {
        { false, 0, false, 0, 0 }, // empty cloud file
        { false, 0, false, 3, 1 }, // entries that match nothing still count
        { false, 0, true, 0, 0 }, // kind 1 failure
        { true, 0, true, 0, -1 }, // kind 2 failure
        { true, 1, true, 0, -1 }, // kind 3
        { true, 2, true, 0, -1 }, // kind 4
    };
    for (const Case& c : cases) {
        // The cases share one sync, so the reports of the previous case have to go.
        reports = Reports();
        script->failPull = c.failPull;
        std::vector<AssetProperties> records;
        for (int i = 0; i < c.records; ++i) {
            records.push_back(makeRecord(1000 + static_cast<uint64_t>(i), 0, -1));
        }
        writeCloudFile(records);
        if (c.choice != 0) {
            sync->requestFirstSyncImport(c.choice);
        } else {
            sync->requestImport(c.reported);
        }
        // True right after the request, before the first update.
        EXPECT_TRUE(sync->isImporting());
        runJobs();
        ASSERT_EQ(reports.imports.size(), 1u);
        EXPECT_EQ(reports.imports[0].first, c.expected) << c.reported << c.choice << c.failPull << c.records;
    }
}

TEST_F(SyncFixture, ImportMergesAndReportsTheCloudFileTime)
{
    const int32_t index = addTrack(77, "local");
    AssetProperties cloud = makeRecord(77, 128.0f, -1);
    cloud.m_title = "cloud";
    cloud.setAuthorType(kAuthorUser);
    std::vector<AssetProperties> records(30, makeRecord(5000, 0, -1)); // unknown: force two batches
    records.push_back(cloud);
    writeCloudFile(records);
    script->cloudTime = std::chrono::system_clock::from_time_t(1462278896);
    sync->requestImport(false);
    runJobs();
    ASSERT_EQ(reports.imports.size(), 1u);
    EXPECT_EQ(reports.imports[0].first, 1);
    // The reported time has to be the store's file time, not the time at which the import ran.
    EXPECT_EQ(reports.imports[0].second.time_since_epoch(), std::chrono::seconds(1462278896));
    AssetProperties out(false);
    ASSERT_TRUE(database->getAssetProperties(index, out));
    EXPECT_EQ(out.m_title.toStdString(), "cloud");
    EXPECT_EQ(out.getZoUIDState(), 3u);

    // Nothing imported: the epoch.
    script->failPull = true;
    sync->requestImport(false);
    runJobs();
    // Index 1, because the report of the first import is still in the list.
    EXPECT_EQ(reports.imports.at(1).second.time_since_epoch().count(), 0);
}

TEST_F(SyncFixture, CloudCheckStatuses)
{
    script->cloudHasFile = false;
    sync->requestCloudCheck();
    runJobs();
    script->cloudHasFile = true;
    sync->requestCloudCheck();
    runJobs();
    ASSERT_EQ(reports.checks.size(), 2u);
    // The status reads the other way round from what one might expect: 1 when the cloud has no
    // collection, 0 when it has one.
    EXPECT_EQ(reports.checks[0].first, 1);
    EXPECT_EQ(reports.checks[1].first, 0);
}

TEST_F(SyncFixture, ExportWritesUploadsAndForgetsDeletions)
{
    addTrack(42, "one");
    // A track with persistent ID 0 is left out of the file, so only one entry is expected below.
    addTrack(0, "no persistent id");
    auto node = std::make_shared<PlaylistData>();
    // The deletion is recorded in memory and, with the lines below, also has a file on disk. A
    // successful export has to clear both.
    database->deletionTracker().recordDeletion(node);
    const std::string deletions = folders->getDeletedPlaylistsPath().c_str();
    scratch.write("deleted.tmp", "x");
    // The file's content does not matter; it only has to exist at that path so that its removal
    // can be seen.
    zo::vekit::renameFile(zo::vekit::String((scratch / "deleted.tmp").c_str()), zo::vekit::String(deletions.c_str()));
    sync->requestExport(true);
    runJobs();
    ASSERT_EQ(reports.exports.size(), 1u);
    EXPECT_EQ(reports.exports[0].first, 1);
    ASSERT_EQ(script->pushed.size(), 1u);
    EXPECT_EQ(occurrences(script->pushed[0], "<ENTRY "), 1);
    EXPECT_TRUE(database->deletionTracker().records().empty());
    EXPECT_FALSE(zo::vekit::fileExists(zo::vekit::String(deletions.c_str())));
    AssetProperties out(false);
    database->findAssetByPersistentID(42, out);
    // Being exported moves the track's UUID to state 2.
    EXPECT_EQ(out.getZoUIDState(), 2u);
}

// An empty library sends nothing and is no failure (the user was told the
// write failed before).
TEST_F(SyncFixture, AnEmptyLibraryExportsNothingAndFailsNothing)
{
    sync->requestExport(true);
    runJobs();
    ASSERT_EQ(reports.exports.size(), 1u);
    // 0 although the export was a reported one, which gives -1 when it really fails.
    EXPECT_EQ(reports.exports[0].first, 0);
    EXPECT_TRUE(script->pushed.empty());
}

// A failed upload must not count as an export: the session would otherwise
// store a sync time and the changes would never reach the sync folder.
TEST_F(SyncFixture, FailedUploadIsNotReportedAsDone)
{
    // Without a track the export would end before the upload and failPush would never be reached.
    addTrack(42, "one");
    script->failPush = true;
    sync->requestExport(false);
    runJobs();
    sync->requestExport(true);
    runJobs();
    ASSERT_EQ(reports.exports.size(), 2u);
    // The same failure is reported as 0 for the silent export and as -1 for the one the user asked
    // for.
    EXPECT_EQ(reports.exports[0].first, 0);
    EXPECT_EQ(reports.exports[1].first, -1);
}

TEST_F(SyncFixture, RequestsQueueBehindTheRunningJob)
{
    // Set before the request, so the check cannot slip through the store before the queue is
    // examined.
    script->blockUntilShutdown = true; // hold the first job in the store
    script->cloudHasFile = true;
    sync->requestCloudCheck();
    sync->requestImport(false);
    EXPECT_EQ(sync->currentJob(), 7);
    // The check is still waiting, so this update must neither finish it nor start the import.
    sync->update();
    EXPECT_EQ(sync->currentJob(), 7);
    EXPECT_EQ(script->pulls, 0);
    {
        std::lock_guard<std::mutex> lock(script->mutex);
        script->blockUntilShutdown = false;
        script->changed.notify_all();
    }
    // The import needs this file only when it pulls. It cannot start before the update calls
    // below, so writing the file now is early enough.
    writeCloudFile({});
    while (reports.checks.empty()) {
        sync->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The finish of the check and the start of the import happen in one update.
    EXPECT_TRUE(sync->isImporting());
    runJobs();
    EXPECT_EQ(reports.imports.size(), 1u);
}

TEST_F(SyncFixture, UpdateWithoutJobDoesNothingEvenWhenStopped)
{
    // With no job there is nothing to stop, and update must not invent a report for the request.
    sync->requestStop();
    sync->update();
    EXPECT_EQ(sync->currentJob(), 0);
    EXPECT_TRUE(reports.imports.empty() && reports.exports.empty() && reports.checks.empty());
}

TEST_F(SyncFixture, StopDropsQueuedJobsAndReportsNothingDone)
{
    const int32_t index = addTrack(77, "local");
    // The same persistent ID and a user author would make the cloud title win, so a title that is
    // still "local" at the end proves that the merge did not happen.
    AssetProperties cloud = makeRecord(77, 0, -1);
    cloud.m_title = "cloud";
    cloud.setAuthorType(kAuthorUser);
    writeCloudFile({ cloud });
    script->blockUntilShutdown = true;
    sync->requestImport(true);
    // Queued behind the held import, and therefore dropped by the stop without any report.
    sync->requestExport(true);
    sync->requestStop();
    sync->update();
    {
        std::lock_guard<std::mutex> lock(script->mutex);
        script->blockUntilShutdown = false;
        script->changed.notify_all();
    }
    runJobs();
    ASSERT_EQ(reports.imports.size(), 1u);
    // A stopped import counts as nothing done: 0, not the -1 that a failed reported import gives.
    EXPECT_EQ(reports.imports[0].first, 0);
    EXPECT_TRUE(reports.exports.empty());
    AssetProperties out(false);
    database->getAssetProperties(index, out);
    EXPECT_EQ(out.m_title.toStdString(), "local");
}

// The job thread is joined by the owner: destroying the sync while a job
// waits in the store returns promptly and nothing is touched afterwards.
TEST_F(SyncFixture, DestructionJoinsAWaitingJob)
{
    script->blockUntilShutdown = true;
    sync->requestImport(true);
    const auto start = std::chrono::steady_clock::now();
    // blockUntilShutdown is still set, so a job waiting in the store can leave only through the
    // store's shutdown. The destructor has to trigger that before it joins, or this line never
    // returns.
    sync.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The script now serves a second store. With shutDown still set, its first call would throw at
    // once.
    script->shutDown = false;
    script->blockUntilShutdown = false;
    makeSync();
    sync->requestCloudCheck();
    runJobs();
    EXPECT_EQ(reports.checks.size(), 1u);
}

TEST_F(SyncFixture, DestructionDuringAParseReturnsPromptly)
{
    // A large file, to give the job a long parse that has to be abandoned midway.
    std::vector<AssetProperties> records(5000, makeRecord(9, 0, -1));
    writeCloudFile(records);
    sync->requestImport(false);
    // Waits until the job has entered the store, so that the destruction below does not simply hit
    // an import that has not begun.
    while (script->pulls == 0) {
        sync->update(); // the import starts once the main thread answers
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto start = std::chrono::steady_clock::now();
    sync.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CollectionSyncUUIDs, UnknownPersistentIdGetsAFreshUUIDEveryTime)
{
    testing_support::ScratchFolder scratch;
    auto folders = std::make_shared<DirectoryMap>(zo::vekit::String(scratch.path().c_str()), zo::vekit::String(""));
    auto script = std::make_shared<StoreScript>();
    // The database is empty, so 123 matches no track. The generated UUID is not remembered, and a
    // caller that needs it again has to keep it.
    CollectionSync sync(folders, std::make_shared<AssetDatabaseLocal>(), std::make_unique<FakeStore>(script));
    const EntryUUID first = sync.getEntryUUID(123);
    const EntryUUID second = sync.getEntryUUID(123);
    EXPECT_EQ(first.state, 1u);
    EXPECT_EQ(second.state, 1u);
    EXPECT_FALSE(uuidIsNil(first.uuid));
    EXPECT_NE(first.uuid, second.uuid);
}
