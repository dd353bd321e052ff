#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/sync/CollectionSync.h"
#include "core/sync/IncomingCollectionFile.h"
#include "core/sync/StatefulResult.h"
#include "core/sync/WKXRead.h"
#include "core/sync/WKXWrite.h"
#include "core/sync/iCloudFileManager.h"
#include "platform/cloud/SyncFolderContainer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/GZip.h"
#include "vekit/base/UserDefaults.h"

using namespace zo::kesk;
using zo::platform::cloud::SyncFolderContainer;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a read of an incoming copy saw: its HEAD PROGRAM and its records.
struct ReadResult : WKXReadDelegate {
    void onHead(const zo::vekit::String& name) override { program = name.c_str(); }
    void onEntry(AssetProperties&& /*entry*/) override { ++entries; }
    void onPlaylists(std::shared_ptr<PlaylistItem> /*root*/) override { }
    void onProgress(float /*fraction*/, float /*total*/) override { }
    std::string program;
    int entries = 0;
    bool read = false;
};

ReadResult readIncoming(IncomingCollection& file)
{
    ReadResult result;
    WKXRead reader(&result);
    result.read = file.read(reader);
    return result;
}

std::string headOf(const std::string& program)
{
    return "<WKX><HEAD PROGRAM=\"" + program + "\"/></WKX>";
}

struct UuidAnswer : WKXWriteDelegate {
    EntryUUID getEntryUUID(const uint64_t& /*persistentID*/) override { return {}; }
    void onProgress(WKXWrite* /*writer*/, float /*fraction*/, float /*total*/) override { }
};

bool isLink(const std::string& path)
{
    struct stat status { };
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

mode_t modeOf(const std::string& path)
{
    struct stat status { };
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

void setMtime(const std::string& path, time_t seconds)
{
    struct utimbuf times {
        seconds, seconds
    };
    ::utime(path.c_str(), &times);
}

struct SyncFolderFixture : ::testing::Test {
    testing_support::ScratchFolder scratch;
    std::string home = scratch / "home";
    std::string sync = scratch / "sync";
    std::string documents = sync + "/Documents";
    std::shared_ptr<DirectoryMap> folders;
    std::unique_ptr<zo::vekit::UserDefaults> defaults;

    SyncFolderFixture()
    {
        ::mkdir(home.c_str(), 0775);
        ::mkdir(sync.c_str(), 0775);
        ::mkdir(documents.c_str(), 0775);
        folders = std::make_shared<DirectoryMap>(zo::vekit::String(home.c_str()), zo::vekit::String(""));
        defaults = std::make_unique<zo::vekit::UserDefaults>(home + "/userdefaults.xml");
    }

    // A container and its manager, pumped by a helper thread standing in for
    // the frame loop while blocking calls run on this thread.
    struct Running {
        SyncFolderContainer* container;
        std::unique_ptr<iCloudFileManager> manager;
    };
    Running make(const std::string& folder)
    {
        auto container = std::make_unique<SyncFolderContainer>(folder, *defaults, iCloudFileManager::kFilePattern);
        SyncFolderContainer* raw = container.get();
        return { raw, std::make_unique<iCloudFileManager>(folders, std::move(container)) };
    }

    // Runs call on another thread while this one pumps, as job thread and main thread do.
    template <typename Call> auto onJobThread(SyncFolderContainer& container, Call call)
    {
        auto job = std::async(std::launch::async, call);
        while (job.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            container.pump();
        }
        return job.get();
    }

    std::string writeCollection(const std::string& name, const std::string& text, time_t mtime)
    {
        const std::string plain = scratch.write("plain-" + name, text);
        GZip::zip(plain, documents + "/" + name);
        setMtime(documents + "/" + name, mtime);
        return documents + "/" + name;
    }
};

} // namespace

TEST(StatefulResult, RulesOfOneOutcomeOneReader)
{
    StatefulResult result;
    EXPECT_THROW(
        {
            try {
                result.get();
            } catch (const std::logic_error& error) {
                EXPECT_STREQ(error.what(), "StatefulResult has no state");
                throw;
            }
        },
        std::logic_error);
    result.setPending();
    EXPECT_THROW(result.setPending(), std::logic_error);
    result.setValue(true); // arrives before anybody waits
    EXPECT_TRUE(result.get());
    EXPECT_FALSE(result.hasOutcome());
    EXPECT_TRUE(result.get()); // the stored value
    result.setException(std::make_exception_ptr(std::runtime_error("gone")));
    EXPECT_THROW(result.get(), std::runtime_error);
    result.setValue(false);
    EXPECT_FALSE(result.get());
}

TEST_F(SyncFolderFixture, PushWaitsForTheQueryThenReplacesTheFileAtomically)
{
    Running running = make(sync);
    const std::string conflict = writeCollection("collection 2.wkx.gz", "<old/>", 1000);
    const std::string local = scratch.write("CollectionExport.wkx", "<WKX VERSION=\"17\"/>\n");
    onJobThread(*running.container, [&] { running.manager->push(local); });
    const std::string file = documents + "/collection.wkx.gz";
    const std::string unpacked = scratch / "unpacked.wkx";
    GZip::unzip(file, unpacked);
    EXPECT_EQ(readAll(unpacked), readAll(local));
    // No import took the conflict copy in: it may hold the only good collection.
    EXPECT_TRUE(std::ifstream(conflict).good());
    EXPECT_FALSE(std::ifstream(folders->getTempPath().c_str() + std::string("/collection.wkx.gz")).good());
}

TEST_F(SyncFolderFixture, NewerCopyWinsAndTheOtherIsPurged)
{
    const std::string older = writeCollection("collection.wkx.gz", headOf("old"), 1000);
    const std::string newer = writeCollection("collection 2.wkx.gz", headOf("new"), 2000);
    Running running = make(sync);
    auto files = onJobThread(*running.container, [&] { return running.manager->pull(); });
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->timestamp().time_since_epoch(), std::chrono::seconds(2000));
    const ReadResult first = readIncoming(*files[0]);
    EXPECT_TRUE(first.read);
    EXPECT_EQ(first.program, "new");
    EXPECT_EQ(readIncoming(*files[0]).program, "new"); // read again, from the same copy
    // The older copy goes only once the newer one has been merged.
    EXPECT_TRUE(std::ifstream(older).good());
    running.manager->pullMerged();
    EXPECT_FALSE(std::ifstream(older).good());
    EXPECT_TRUE(std::ifstream(newer).good());
    // Nothing unpacked reaches the disk; the copy goes with the object.
    const std::string incoming = folders->getTempPath().c_str() + std::string("/incoming.wkx");
    EXPECT_FALSE(std::ifstream(incoming).good());
    EXPECT_TRUE(std::ifstream(incoming + ".gz").good());
    files.clear();
    EXPECT_FALSE(std::ifstream(incoming + ".gz").good());
}

TEST_F(SyncFolderFixture, EqualTimesAndOlderUpdates)
{
    writeCollection("collection.wkx.gz", "<a/>", 3000);
    // Declared before the container, whose stop reports a last (empty) download.
    int downloads = 0;
    Running running = make(sync);
    running.container->setDownloadComplete([&](auto file) { downloads += file ? 1 : 0; });
    running.container->pump();
    EXPECT_EQ(downloads, 1);
    // An older file arrives while the newer stays: the newer stays info, no download report.
    writeCollection("collection b.wkx.gz", "<b/>", 1000);
    running.container->pump();
    EXPECT_EQ(running.container->info()->path, documents + "/collection.wkx.gz");
    EXPECT_EQ(downloads, 2); // the same time stamp passes
    ::unlink((documents + "/collection.wkx.gz").c_str());
    running.container->pump();
    EXPECT_EQ(running.container->info()->path, documents + "/collection b.wkx.gz");
    EXPECT_EQ(downloads, 2); // older than the previous info
}

TEST_F(SyncFolderFixture, EmptyFolderAnswersNoCollection)
{
    Running running = make(sync);
    EXPECT_FALSE(onJobThread(*running.container, [&] { return running.manager->hasCloudCollection(); }));
    try {
        running.manager->pull();
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "iCloudFileManager::pull No collection in iCloud");
    }
}

TEST_F(SyncFolderFixture, StaleIncomingCopyDoesNotBlockTheNextImport)
{
    writeCollection("collection.wkx.gz", headOf("fresh"), 1000);
    ::mkdir(folders->getTempPath().c_str(), 0775);
    std::ofstream(folders->getTempPath().c_str() + std::string("/incoming.wkx.gz")) << "left by a crash";
    Running running = make(sync);
    auto files = onJobThread(*running.container, [&] { return running.manager->pull(); });
    EXPECT_EQ(readIncoming(*files.at(0)).program, "fresh");
}

// The file comes from a folder anyone with access may write: reading it is
// bounded by its size while it is unpacked, never after.
TEST_F(SyncFolderFixture, UnpackFailuresAreLoggedNotThrown)
{
    testing_support::LogCapture log;
    // Not gzip at all.
    IncomingCollectionFile plain(scratch.write("plain.wkx.gz", headOf("plain")), {});
    EXPECT_FALSE(readIncoming(plain).read);
    EXPECT_EQ(log.count("GZip zip_impl: not a gzip file"), 1);

    // A bomb: a small file that expands past the cap (here 1 MiB), seen
    // while reading: the parse ends at the first bytes that are no XML.
    {
        std::ofstream zeros(scratch / "zeros", std::ios::binary);
        const std::string block(1 << 20, '\0');
        for (int i = 0; i < 2; ++i) {
            zeros.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    GZip::zip(scratch / "zeros", scratch / "zeros.gz");
    IncomingCollectionFile zeros(scratch / "zeros.gz", {}, 1 << 20);
    EXPECT_FALSE(readIncoming(zeros).read);

    // Well-formed text that unpacks past the cap.
    {
        std::ofstream text(scratch / "spaces", std::ios::binary);
        text << "<WKX>";
        const std::string block(1 << 20, ' ');
        for (int i = 0; i < 2; ++i) {
            text.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        text << "</WKX>";
    }
    GZip::zip(scratch / "spaces", scratch / "spaces.gz");
    IncomingCollectionFile spaces(scratch / "spaces.gz", {}, 1 << 20);
    EXPECT_FALSE(readIncoming(spaces).read);
    EXPECT_EQ(log.count("GZip zip_impl: unpacked data larger than allowed"), 1);
    EXPECT_FALSE(std::ifstream(scratch / "incoming.wkx").good());
}

TEST_F(SyncFolderFixture, PurgeNeverFollowsLinks)
{
    const std::string outside = scratch.write("precious.wkx.gz", "keep");
    writeCollection("collection.wkx.gz", "<WKX/>", 2000);
    ASSERT_EQ(::symlink(outside.c_str(), (documents + "/collection-link.wkx.gz").c_str()), 0);
    Running running = make(sync);
    running.container->pump();
    running.container->purgeExtraCopies();
    EXPECT_EQ(readAll(outside), "keep");
    EXPECT_EQ(running.container->info()->path, documents + "/collection.wkx.gz");
}

TEST_F(SyncFolderFixture, FolderIdentityFollowsTheSetting)
{
    // Declared before the manager, which outlives anything declared after it.
    std::vector<bool> changes;
    Running running = make(sync);
    running.manager->setAvailabilityChangedHandler([&](bool present) { changes.push_back(present); });
    EXPECT_EQ(changes, std::vector<bool> { true }); // first launch, no saved token
    EXPECT_TRUE(defaults->getString(SyncFolderContainer::kTokenKey).has_value());

    // A job waiting for the query fails when the folder goes.
    auto waiting = std::async(std::launch::async, [&] {
        try {
            running.manager->hasCloudCollection();
            return std::string("answered");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    running.container->setFolder("");
    EXPECT_EQ(waiting.get(), "file info never arrived");
    EXPECT_FALSE(running.container->isStarted());
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));
    EXPECT_FALSE(defaults->getString(SyncFolderContainer::kTokenKey).has_value());
    running.container->setFolder(sync);
    EXPECT_TRUE(running.container->isStarted());
    EXPECT_EQ(changes, (std::vector<bool> { true, false, true }));
    // The folder disappearing is noticed by the frame's pump.
    ::rename(sync.c_str(), (scratch / "moved").c_str());
    running.container->pump();
    EXPECT_FALSE(running.container->isStarted());
    EXPECT_EQ(changes.back(), false);
}

// Every name the export writes in the sync folder, planted as a link to a
// file outside: the outside files stay byte-identical and the collection
// lands as a file of its own.
TEST_F(SyncFolderFixture, ExportNeverWritesThroughPlantedLinks)
{
    testing_support::LogCapture log;
    const char* names[] = { ".upload-collection.tmp", "collection.wkx.gz", ".collection.lock" };
    std::vector<std::string> outside;
    for (const char* name : names) {
        outside.push_back(scratch.write(std::string("outside-") + name, std::string("precious ") + name));
        ASSERT_EQ(::symlink(outside.back().c_str(), (documents + "/" + name).c_str()), 0);
    }
    const std::string local = scratch.write("CollectionExport.wkx", "<WKX VERSION=\"17\"/>\n");
    Running running = make(sync);
    onJobThread(*running.container, [&] { running.manager->push(local); });
    for (std::size_t i = 0; i < outside.size(); ++i) {
        EXPECT_EQ(readAll(outside[i]), std::string("precious ") + names[i]) << names[i];
    }
    const std::string file = documents + "/collection.wkx.gz";
    EXPECT_FALSE(isLink(file));
    EXPECT_FALSE(isLink(documents + "/.collection.lock"));
    EXPECT_FALSE(std::ifstream(documents + "/.upload-collection.tmp").good());
    GZip::unzip(file, scratch / "unpacked.wkx");
    EXPECT_EQ(readAll(scratch / "unpacked.wkx"), readAll(local));
    EXPECT_EQ(log.count(".collection.lock is not a regular file"), 1);
    EXPECT_EQ(log.count(".upload-collection.tmp is a link or special file: removed, not written through"), 1);

    // A FIFO at the temporary name is removed, never opened (which would hang).
    ::unlink((documents + "/.upload-collection.tmp").c_str());
    ASSERT_EQ(::mkfifo((documents + "/.upload-collection.tmp").c_str(), 0600), 0);
    onJobThread(*running.container, [&] { running.manager->push(local); });
    EXPECT_FALSE(std::ifstream(documents + "/.upload-collection.tmp").good());
}

// The file is swapped between the listing and the open: a link to a file
// outside, a FIFO. Refused with one line, nothing outside read, no hang.
TEST_F(SyncFolderFixture, ImportReadsTheListedFileOnceWithoutFollowingLinks)
{
    const std::string secret = scratch.write("secret.txt", "outside the sync folder");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> swap;
        const char* cause;
    };
    const Case cases[] = {
        { "link",
            [&](const std::string& path) {
                ::unlink(path.c_str());
                ::symlink(secret.c_str(), path.c_str());
            },
            "Too many levels of symbolic links" },
        { "fifo",
            [&](const std::string& path) {
                ::unlink(path.c_str());
                ::mkfifo(path.c_str(), 0600);
            },
            "not a regular file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCollection("collection.wkx.gz", "<WKX/>", 1000);
        Running running = make(sync);
        running.container->setBeforeAccessHook([&](const std::string& name) { c.swap(documents + "/" + name); });
        std::string failure;
        auto files = std::async(std::launch::async, [&] {
            try {
                onJobThread(*running.container, [&] { return running.manager->pull(); });
            } catch (const std::exception& error) {
                failure = error.what();
            }
        });
        ASSERT_EQ(files.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_NE(failure.find("failed to read " + documents + "/collection.wkx.gz"), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
        EXPECT_EQ(readAll(secret), "outside the sync folder");
        const std::string incoming = folders->getTempPath().c_str() + std::string("/incoming.wkx.gz");
        EXPECT_FALSE(std::ifstream(incoming).good());
        ::unlink((documents + "/collection.wkx.gz").c_str());
    }

    // Undisturbed, the copy in the home is the owner's alone.
    ::umask(022);
    writeCollection("collection.wkx.gz", "<WKX/>", 1000);
    Running running = make(sync);
    auto files = onJobThread(*running.container, [&] { return running.manager->pull(); });
    EXPECT_EQ(modeOf(folders->getTempPath().c_str() + std::string("/incoming.wkx.gz")), 0600u);
}

// Documents itself a link to a folder outside: nothing is read from it and
// nothing is written into it.
TEST_F(SyncFolderFixture, LinkedDocumentsIsRefused)
{
    testing_support::LogCapture log;
    const std::string elsewhere = scratch / "elsewhere";
    ::mkdir(elsewhere.c_str(), 0775);
    const std::string plain = scratch.write("plain", "<WKX/>");
    GZip::zip(plain, elsewhere + "/collection.wkx.gz");
    const std::string before = readAll(elsewhere + "/collection.wkx.gz");
    ::rmdir(documents.c_str());
    ASSERT_EQ(::symlink(elsewhere.c_str(), documents.c_str()), 0);
    Running running = make(sync);
    EXPECT_EQ(log.count("is a link or not a folder"), 1);
    EXPECT_FALSE(onJobThread(*running.container, [&] { return running.manager->hasCloudCollection(); }));
    const std::string local = scratch.write("CollectionExport.wkx", "<WKX VERSION=\"17\"/>\n");
    EXPECT_THROW(onJobThread(*running.container, [&] { running.manager->push(local); }), std::runtime_error);
    EXPECT_EQ(readAll(elsewhere + "/collection.wkx.gz"), before);
    EXPECT_FALSE(std::ifstream(elsewhere + "/.collection.lock").good());
    EXPECT_FALSE(std::ifstream(elsewhere + "/.upload-collection.tmp").good());
}

// The whole import against the folder: a damaged newest copy fails the
// import and deletes nothing; a good newest copy, once merged, deletes the
// older copies the sync writes but never a user's own backup.
TEST_F(SyncFolderFixture, ImportDeletesOlderCopiesOnlyAfterMergingANewerOne)
{
    std::string valid;
    {
        UuidAnswer answer;
        AssetProperties record(true);
        record.m_persistentID = 1001;
        record.m_title = "Title";
        const std::string plain = scratch / "valid.wkx";
        ASSERT_TRUE(WKXWrite(&answer).write(plain, { record }, nullptr));
        GZip::zip(plain, scratch / "valid.wkx.gz");
        valid = readAll(scratch / "valid.wkx.gz");
    }
    auto place = [&](const std::string& name, const std::string& bytes, time_t time) {
        const std::string path = scratch.write("Documents-" + name, bytes);
        ::rename(path.c_str(), (documents + "/" + name).c_str());
        setMtime(documents + "/" + name, time);
    };
    auto import = [&]() {
        auto database = std::make_shared<AssetDatabaseLocal>();
        database->initialize(folders);
        auto container = std::make_unique<SyncFolderContainer>(sync, *defaults, iCloudFileManager::kFilePattern);
        SyncFolderContainer* raw = container.get();
        int status = 99;
        CollectionSync collectionSync(
            folders, database, std::make_unique<iCloudFileManager>(folders, std::move(container)));
        collectionSync.onImportFinished
            = [&](CollectionSync::eSyncReturnStatus result, const auto&) { status = result; };
        collectionSync.requestImport(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (collectionSync.currentJob() != 0 && std::chrono::steady_clock::now() < deadline) {
            raw->pump();
            collectionSync.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return status;
    };
    const std::vector<std::string> names = { "collection.wkx.gz", "collection 2.wkx.gz", "collection-mybackup.wkx.gz" };
    place(names[0], valid.substr(0, 40), 3000); // damaged, newest
    place(names[1], valid, 2000);
    place(names[2], valid, 1000);
    EXPECT_EQ(import(), CollectionSync::kFailure);
    for (const std::string& name : names) {
        EXPECT_TRUE(std::ifstream(documents + "/" + name).good()) << name;
    }

    place(names[0], valid, 3000);
    place("collection (3).wkx.gz", valid, 2500);
    EXPECT_EQ(import(), CollectionSync::kDone);
    EXPECT_TRUE(std::ifstream(documents + "/" + names[0]).good());
    EXPECT_FALSE(std::ifstream(documents + "/" + names[1]).good());
    EXPECT_FALSE(std::ifstream(documents + "/collection (3).wkx.gz").good());
    EXPECT_TRUE(std::ifstream(documents + "/" + names[2]).good()); // the user's backup
}

// An export deletes only the copies an import took in: after a failed import
// of a damaged newest copy the good older one stays; after a merged import
// the older copies go, but not one that arrived newer meanwhile.
TEST_F(SyncFolderFixture, AnExportKeepsEveryCopyNoImportTookIn)
{
    const std::string local = scratch.write("CollectionExport.wkx", "<WKX VERSION=\"17\"/>\n");
    auto exists = [&](const std::string& name) { return std::ifstream(documents + "/" + name).good(); };
    {
        Running running = make(sync);
        writeCollection("collection.wkx.gz", "damaged", 3000);
        writeCollection("collection 2.wkx.gz", "<WKX>good</WKX>", 2000);
        onJobThread(*running.container, [&] {
            running.manager->pull(); // its merge fails: no pullMerged
            running.manager->push(local);
        });
        EXPECT_TRUE(exists("collection 2.wkx.gz"));
    }
    ::unlink((documents + "/collection 2.wkx.gz").c_str());
    {
        Running running = make(sync);
        writeCollection("collection.wkx.gz", "<WKX>merged</WKX>", 3000);
        onJobThread(*running.container, [&] {
            for (auto& incoming : running.manager->pull())
                incoming->removeFiles();
            running.manager->pullMerged();
        });
        writeCollection("collection 3.wkx.gz", "<WKX>older</WKX>", 1000);
        writeCollection("collection 4.wkx.gz", "<WKX>newer</WKX>", 4000);
        onJobThread(*running.container, [&] { running.manager->push(local); });
        EXPECT_FALSE(exists("collection 3.wkx.gz"));
        EXPECT_TRUE(exists("collection 4.wkx.gz"));
        EXPECT_TRUE(exists("collection.wkx.gz"));
    }
}
