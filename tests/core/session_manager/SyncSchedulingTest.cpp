#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "core/session_manager/persistence/LifecycleHooks.h"
#include "core/sync/CloudContainer.h"
#include "core/sync/CollectionFileStore.h"

namespace {

using namespace session_test;
using zo::kesk::CollectionSync;
using zo::kesk::SessionMgr;
using SystemTime = std::chrono::system_clock::time_point;

// What the fake cloud holds and what the sync asked of it.
struct CloudState {
    std::atomic<int> pulls { 0 };
    std::atomic<int> pushes { 0 };
    std::atomic<int> checks { 0 };
    std::atomic<bool> hasCollection { false };
    std::optional<SystemTime> fileTime;
};

class FakeCloud : public zo::kesk::CollectionFileStore {
public:
    explicit FakeCloud(std::shared_ptr<CloudState> state)
        : m_state(std::move(state))
    {
    }
    bool hasUbiquityIdentityToken() const override { return true; }
    void setAvailabilityChangedHandler(std::function<void(bool)>) override { }
    std::optional<SystemTime> getFileTimestamp() const override { return m_state->fileTime; }
    void push(const std::string&) override { ++m_state->pushes; }
    std::vector<std::unique_ptr<zo::kesk::IncomingCollection>> pull() override
    {
        ++m_state->pulls;
        throw std::runtime_error("iCloudFileManager::pull No collection in iCloud");
    }
    void pullMerged() override { }
    bool hasCloudCollection() override
    {
        ++m_state->checks;
        return m_state->hasCollection;
    }
    void shutdown() override { }

private:
    std::shared_ptr<CloudState> m_state;
};

// A signed-in cloud container with no file that counts the syncs letting go of it.
class FakeContainer : public zo::kesk::CloudContainer {
public:
    explicit FakeContainer(std::shared_ptr<std::atomic<int>> stops)
        : m_stops(std::move(stops))
    {
    }
    bool hasUbiquityIdentityToken() const override { return true; }
    std::optional<std::string> containerPath() const override { return std::nullopt; }
    std::shared_ptr<const zo::kesk::CloudFileInfo> info() const override { return nullptr; }
    void setInfoReady(InfoCallback) override { }
    void setDownloadComplete(InfoCallback) override { }
    void setTokenChanged(std::function<void(bool)>) override { }
    void download() override { }
    void purgeExtraCopies() override { }
    void purgeCopiesOtherThan(const std::string&) override { }
    void purgeCopiesImportedWith(const zo::kesk::CloudFileInfo&) override { }
    void stop() override { ++*m_stops; }
    void coordinateReading(const std::string&, const FolderAccess&) override { }
    void coordinateWriting(const std::string&, const FolderAccess&) override { }

private:
    std::shared_ptr<std::atomic<int>> m_stops;
};

// A started session whose collection sync runs over the fake cloud.
struct SyncHome : SessionHome {
    // Over the fake cloud, or over container when one is given.
    explicit SyncHome(const std::function<void(zo::kesk::SettingsMgr&)>& settings = nullptr, bool withTrack = false,
        std::unique_ptr<zo::kesk::CloudContainer> container = nullptr)
    {
        if (settings)
            store(settings);
        make(readyLibrary());
        if (container)
            session->syncControl().setCloudContainer(std::move(container));
        else
            session->syncControl().setCollectionFileStore(std::make_unique<FakeCloud>(cloud));
        session->engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
        // An export needs a collection with a track; a new track is a library
        // change, which starts the first-time sequence at start-up.
        if (withTrack)
            testing_support::makeWav(home.path() + "/Music/tone.wav", 2.0, 220.0);
        initialize();
        update();
        update();
        for (int i = 0; i < 1000 && !session->songLibMgr()->isLibraryReady(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        session->start();
        update();
    }
    // Runs the periodic check's countdown out (updates run it too).
    void countDown()
    {
        for (int i = 0; i < 600; ++i)
            session->syncControl().checkCollectionSync();
    }
    // Updates until done() holds or about two seconds passed.
    bool updateUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1000 && !done(); ++i) {
            update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    int firstTime() { return session->settings()->getInt("Is First Time Sync iCloud", -1); }
    std::string stamp() { return session->settings()->getString("Sync timeStamp", String(), 0).toStdString(); }
    std::shared_ptr<CloudState> cloud = std::make_shared<CloudState>();
};

CollectionSync::TimePoint at(SystemTime time)
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(time);
}

class TimeZoneUtc {
public:
    TimeZoneUtc()
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~TimeZoneUtc()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

} // namespace

// The stamp holds local time written like UTC; a text that does not parse
// ("error") reads as the epoch.
TEST(SyncSchedulingTest, StampFormatAndParse)
{
    TimeZoneUtc zone;
    std::tm t {};
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 9;
    const auto time = at(std::chrono::system_clock::from_time_t(timegm(&t)) + std::chrono::milliseconds(250));
    EXPECT_EQ(zo::kesk::formatSyncTimeStamp(time), "2026-03-05T14:03:09Z");
    EXPECT_EQ(
        zo::kesk::parseSyncTimeStamp("2026-03-05T14:03:09Z"), at(std::chrono::system_clock::from_time_t(timegm(&t))));
    for (const char* bad : { "error", "", "2026-13-45", "14:03:09" })
        EXPECT_EQ(zo::kesk::parseSyncTimeStamp(bad), CollectionSync::TimePoint {}) << bad;
}

// First run: the first check asks the cloud; its answer sets the flag and
// queues an import (followed by an export).
TEST(SyncSchedulingTest, TheFirstCheckAsksTheCloudAndItsAnswerImports)
{
    SyncHome home;
    ASSERT_NE(home.session->collectionSync(), nullptr);
    ASSERT_NE(home.firstTime(), 1);
    EXPECT_EQ(home.cloud->checks.load(), 0);
    home.countDown();
    EXPECT_TRUE(home.updateUntil([&] { return home.cloud->checks > 0; }));
    EXPECT_TRUE(home.updateUntil([&] { return home.cloud->pulls > 0; }));
    EXPECT_EQ(home.firstTime(), 1);
}

// Turning collection sync off and on again makes a new sync over the same
// cloud container, each time; the old sync lets go of it.
TEST(SyncSchedulingTest, TurningSyncOffAndOnAgainKeepsAWorkingSync)
{
    auto stops = std::make_shared<std::atomic<int>>(0);
    SyncHome home(nullptr, false, std::make_unique<FakeContainer>(stops));
    ASSERT_NE(home.session->collectionSync(), nullptr);
    for (int toggle = 1; toggle <= 2; ++toggle) {
        const int stopsBefore = stops->load();
        Command command(kCmdEnableCollectionSync);
        command.setParam(CommandKey::kEnable, true);
        home.session->handleCommand(command);
        ASSERT_NE(home.session->collectionSync(), nullptr) << toggle;
        EXPECT_EQ(home.session->getCollectionSyncState(), 2) << toggle;
        EXPECT_GT(stops->load(), stopsBefore) << toggle;
    }
}

// Later checks import when the stamp is older than the cloud file, also
// when the stamp says "error"; a playing deck holds the check.
TEST(SyncSchedulingTest, LaterChecksImportWhenTheCloudIsNewer)
{
    const auto now = std::chrono::system_clock::now();
    struct Case {
        const char* name;
        std::string stamp;
        bool cloudKnown;
        bool imports;
    };
    const Case cases[] = {
        { "older stamp", zo::kesk::formatSyncTimeStamp(at(now - std::chrono::hours(1))), true, true },
        { "newer stamp", zo::kesk::formatSyncTimeStamp(at(now + std::chrono::hours(1))), true, false },
        { "failed job", "error", true, true },
        { "cloud time unknown", "error", false, false },
    };
    for (const Case& c : cases) {
        SyncHome home([&](zo::kesk::SettingsMgr& s) {
            s.setInt("Is First Time Sync iCloud", 1);
            s.setString("Sync timeStamp", String(c.stamp.c_str()), 0);
        });
        if (c.cloudKnown)
            home.cloud->fileTime = now;
        home.countDown();
        home.updateUntil([&] { return home.cloud->pulls > 0; });
        EXPECT_EQ(home.cloud->pulls > 0, c.imports) << c.name;
        EXPECT_EQ(home.cloud->checks.load(), 0) << c.name;
    }
}

// Job reports and availability: a failure stores "error", a success the
// time, "nothing done" changes nothing; resign exports only with changes and
// the flag; a new account starts over.
TEST(SyncSchedulingTest, ReportsResignAndAvailability)
{
    SyncHome home(nullptr, true);
    SessionMgr& session = *home.session;
    // The new track's first-time sequence ends with an export.
    ASSERT_TRUE(home.updateUntil([&] { return home.cloud->pushes > 0 && !home.stamp().empty(); }));
    const int pushed = home.cloud->pushes;
    session.settings()->setString("Sync timeStamp", String("kept"), 0);
    session.assetMgr().setChanged(1);
    session.syncControl().onCollectionExportFinished(
        CollectionSync::kNothingDone, at(std::chrono::system_clock::now()));
    EXPECT_EQ(home.stamp(), "kept");
    EXPECT_TRUE(session.assetMgr().hasChanged());

    session.settings()->setInt("Is First Time Sync iCloud", 0);
    session.lifecycle().onWillResignActive();
    home.updateUntil([&] { return home.cloud->pushes > pushed; });
    EXPECT_EQ(home.cloud->pushes.load(), pushed);
    session.lifecycle().onDidBecomeActive();
    session.settings()->setInt("Is First Time Sync iCloud", 1);
    session.assetMgr().setChanged(1);
    session.lifecycle().onWillResignActive();
    EXPECT_TRUE(home.updateUntil([&] { return home.cloud->pushes > pushed; }));
    session.lifecycle().onDidBecomeActive();

    session.syncControl().onCollectionImportFinished(CollectionSync::kFailure, {});
    EXPECT_EQ(home.stamp(), "error");
    const auto done = at(std::chrono::system_clock::now());
    session.syncControl().onCollectionExportFinished(CollectionSync::kDone, done);
    EXPECT_EQ(home.stamp(), zo::kesk::formatSyncTimeStamp(done));
    EXPECT_FALSE(session.assetMgr().hasChanged());

    session.syncControl().onSyncAvailabilityChanged(false);
    EXPECT_EQ(home.firstTime(), 1);
    session.syncControl().onSyncAvailabilityChanged(true);
    EXPECT_EQ(home.firstTime(), 0);
    EXPECT_EQ(home.stamp(), "error");
}
