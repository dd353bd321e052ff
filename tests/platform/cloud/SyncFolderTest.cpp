#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/sync/IncomingCollectionFile.h"
#include "core/sync/StatefulResult.h"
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
    const std::string conflict = writeCollection("collection (conflict copy).wkx.gz", "<old/>", 1000);
    const std::string local = scratch.write("CollectionExport.wkx", "<WKX VERSION=\"17\"/>\n");
    onJobThread(*running.container, [&] { running.manager->push(local); });
    const std::string file = documents + "/collection.wkx.gz";
    const std::string unpacked = scratch / "unpacked.wkx";
    GZip::unzip(file, unpacked);
    EXPECT_EQ(readAll(unpacked), readAll(local));
    // The conflict copy was an extra copy when the push started.
    EXPECT_FALSE(std::ifstream(conflict).good());
    EXPECT_FALSE(std::ifstream(folders->getTempPath().c_str() + std::string("/collection.wkx.gz")).good());
}

TEST_F(SyncFolderFixture, NewerCopyWinsAndTheOtherIsPurged)
{
    const std::string older = writeCollection("collection.wkx.gz", "<WKX>old</WKX>", 1000);
    const std::string newer = writeCollection("collection 2.wkx.gz", "<WKX>new</WKX>", 2000);
    Running running = make(sync);
    auto files = onJobThread(*running.container, [&] { return running.manager->pull(); });
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->timestamp().time_since_epoch(), std::chrono::seconds(2000));
    ASSERT_TRUE(files[0]->unzip());
    EXPECT_TRUE(files[0]->unzip()); // once only
    EXPECT_EQ(readAll(files[0]->parsePath()), "<WKX>new</WKX>");
    EXPECT_FALSE(std::ifstream(older).good());
    EXPECT_TRUE(std::ifstream(newer).good());
    const std::string incoming = folders->getTempPath().c_str() + std::string("/incoming.wkx");
    EXPECT_TRUE(std::ifstream(incoming).good());
    files.clear();
    EXPECT_FALSE(std::ifstream(incoming).good());
    EXPECT_FALSE(std::ifstream(incoming + ".gz").good());
}

TEST_F(SyncFolderFixture, EqualTimesAndOlderUpdates)
{
    writeCollection("collection.wkx.gz", "<a/>", 3000);
    Running running = make(sync);
    int downloads = 0;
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
    writeCollection("collection.wkx.gz", "<WKX/>", 1000);
    ::mkdir(folders->getTempPath().c_str(), 0775);
    std::ofstream(folders->getTempPath().c_str() + std::string("/incoming.wkx.gz")) << "left by a crash";
    Running running = make(sync);
    auto files = onJobThread(*running.container, [&] { return running.manager->pull(); });
    ASSERT_TRUE(files.at(0)->unzip());
    EXPECT_EQ(readAll(files[0]->parsePath()), "<WKX/>");
}

TEST_F(SyncFolderFixture, UnpackFailuresAreLoggedNotThrown)
{
    testing_support::LogCapture log;
    // An unwritable target.
    const std::string bad = scratch / "bad";
    ::mkdir(bad.c_str(), 0775);
    const std::string packed = bad + "/incoming.wkx.gz";
    GZip::zip(scratch.write("plain", "<WKX/>"), packed);
    ::mkdir((bad + "/incoming.wkx").c_str(), 0775);
    ::mkdir((bad + "/incoming.wkx/x").c_str(), 0775); // a non-empty folder cannot be removed as a file
    IncomingCollectionFile blocked(packed, {});
    EXPECT_FALSE(blocked.unzip());
    EXPECT_EQ(log.count("failed to unzip collection"), 1);

    // A bomb: a small file that expands past the cap (here 1 MiB).
    const std::string bombFolder = scratch / "bomb";
    ::mkdir(bombFolder.c_str(), 0775);
    {
        std::ofstream zeros(scratch / "zeros", std::ios::binary);
        const std::string block(1 << 20, '\0');
        for (int i = 0; i < 2; ++i) {
            zeros.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    GZip::zip(scratch / "zeros", bombFolder + "/incoming.wkx.gz");
    ::unlink((scratch / "zeros").c_str());
    IncomingCollectionFile bomb(bombFolder + "/incoming.wkx.gz", {}, 1 << 20);
    EXPECT_FALSE(bomb.unzip());
    EXPECT_EQ(log.count("failed to unzip collection GZip zip_impl: unpacked data larger than allowed"), 1);
    EXPECT_FALSE(std::ifstream(bombFolder + "/incoming.wkx").good());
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
    Running running = make(sync);
    std::vector<bool> changes;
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
