// The library's catalog is read beside the start-up and entered with the
// first frame's update: the start-up does not wait for it, and nothing that
// arrives or saves before it sees or writes a library not yet read.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/AssetListFile.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::AssetDatabaseLocal;
using zo::kesk::AssetItem;
using zo::kesk::SessionMgr;

constexpr std::size_t kTracks = 3;

// A home whose catalog holds three tracks.
struct LibraryHome : SessionHome {
    LibraryHome()
    {
        const std::string catalog = folders->getCatalogPath().toStdString();
        std::filesystem::create_directories(std::filesystem::path(catalog).parent_path());
        std::vector<AssetItem*> items;
        for (std::size_t i = 1; i <= kTracks; ++i) {
            auto* item = new AssetItem(true);
            item->m_properties.m_persistentID = 0x100 + i;
            item->m_properties.m_title = String(("Track " + std::to_string(i)).c_str());
            items.push_back(item);
        }
        EXPECT_TRUE(zo::kesk::writeAssetListFile(folders->getCatalogPath(), items));
        for (AssetItem* item : items)
            delete item;
    }

    std::size_t tracksOnDisk() const
    {
        std::vector<AssetItem*> items;
        zo::kesk::readAssetListFile(folders->getCatalogPath(), String(""), String(""), items);
        for (AssetItem* item : items)
            delete item;
        return items.size();
    }

    // The session, its library manager and database taken before initialize
    // (the session's accessors load the library first once it began).
    SessionMgr& makeSession()
    {
        SessionMgr& s = make(readyLibrary());
        assets = &s.assetMgr();
        database = assets->database();
        return s;
    }
    std::size_t tracksInMemory() const { return database->assetCount() - 1; }

    zo::kesk::AssetMgr* assets = nullptr;
    std::shared_ptr<AssetDatabaseLocal> database;
};

// A catalog reader that holds its read until the test lets it go (or a
// generous minute passes), then reads as the application does.
class HeldReader {
public:
    AssetDatabaseLocal::CatalogReader reader()
    {
        return
            [this](const String& path, const String& recordings, const String& media, std::vector<AssetItem*>& items) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
                const bool read = zo::kesk::readAssetListFile(path, recordings, media, items);
                m_finished = true;
                return read;
            };
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool finished()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    bool m_finished = false;
};

// A library home whose session was initialised with its catalog read held.
struct HeldReadHome : LibraryHome {
    HeldReadHome()
        : started(makeSession())
    {
        database->setCatalogReader(held.reader());
        initialize();
    }
    HeldReader held;
    SessionMgr& started;
};

TEST(SessionLibraryLoadTest, TheStartUpDoesNotWaitForTheCatalogAndTheFirstUpdateEntersIt)
{
    HeldReadHome home;
    HeldReader& held = home.held;
    SessionMgr& session = home.started;
    EXPECT_FALSE(held.finished()) << "initialize waited for the catalog";
    EXPECT_FALSE(session.isLibraryLoaded());
    EXPECT_EQ(home.tracksInMemory(), 0u);

    held.release();
    home.update();
    EXPECT_TRUE(held.finished());
    EXPECT_TRUE(session.isLibraryLoaded());
    EXPECT_EQ(home.tracksInMemory(), kTracks);
}

// The shell's frames skip the update while the read runs: the session tells
// when the read has ended, without waiting; a command that needs the library
// meanwhile waits for the read.
TEST(SessionLibraryLoadTest, TheReadsEndIsToldWithoutWaitingAndACommandWaitsForIt)
{
    HeldReadHome home;
    HeldReader& held = home.held;
    SessionMgr& session = home.started;
    EXPECT_FALSE(session.isLibraryReadDone());
    EXPECT_FALSE(held.finished()) << "asking waited for the catalog";
    std::thread releaser([&held] { held.release(); });
    Command back(kCmdBrowserBack);
    session.handleCommand(back);
    releaser.join();
    EXPECT_TRUE(session.isLibraryLoaded());
    EXPECT_TRUE(session.isLibraryReadDone());
    EXPECT_EQ(home.tracksInMemory(), kTracks);
}

TEST(SessionLibraryLoadTest, TheReadsEndIsToldOnceTheReadingThreadIsDone)
{
    HeldReadHome home;
    HeldReader& held = home.held;
    SessionMgr& session = home.started;
    held.release();
    ASSERT_TRUE(testing_support::waitUntil([&session] { return session.isLibraryReadDone(); }));
    EXPECT_TRUE(held.finished());
    EXPECT_FALSE(session.isLibraryLoaded()) << "only the update enters the tracks";
    home.update();
    EXPECT_EQ(home.tracksInMemory(), kTracks);
}

// Whatever comes first after the start-up (a save on entering the
// background, the periodic save, a command, the quit) finds the library read;
// the catalog on disk keeps its tracks.
TEST(SessionLibraryLoadTest, WhateverComesBeforeTheFirstFrameFindsTheLibraryRead)
{
    const std::vector<std::pair<const char*, std::function<void(LibraryHome&)>>> firsts = {
        { "the background's save", [](LibraryHome& h) { h.session->sessionFile().saveSession(); } },
        { "the periodic save", [](LibraryHome& h) { h.assets->saveChangedDatabases(); } },
        { "a command",
            [](LibraryHome& h) {
                Command back(kCmdBrowserBack);
                h.session->handleCommand(back);
            } },
        { "the controllers' commands", [](LibraryHome& h) { h.session->processCommands(); } },
        { "the quit", [](LibraryHome& h) { h.session->shutdown(); } },
    };
    for (const auto& [name, first] : firsts) {
        SCOPED_TRACE(name);
        LibraryHome home;
        home.makeSession();
        home.initialize();
        first(home);
        EXPECT_EQ(home.tracksInMemory(), kTracks);
        EXPECT_EQ(home.tracksOnDisk(), kTracks);
        // The first frame then enters nothing a second time.
        if (std::string(name) != "the quit")
            home.update();
        EXPECT_EQ(home.tracksInMemory(), kTracks);
    }
}

// A music folder that cannot be read (a drive not mounted, a share gone) or
// whose scan finds no track at all says nothing about the library's tracks:
// once the library counts as ready and the session is restored, the tracks
// with their cues, grids and analysis are still in memory and on disk.
TEST(SessionLibraryLoadTest, AMusicFolderThatCannotBeReadOrIsEmptyLeavesTheLibraryAsItIs)
{
    for (const bool folderExists : { false, true }) {
        SCOPED_TRACE(folderExists ? "an empty music folder" : "a music folder that is not there");
        LibraryHome home;
        const std::string folder = home.home / (folderExists ? "Empty" : "Unmounted");
        if (folderExists)
            home.home.write("Empty/.keep", "");
        home.store([&folder](zo::kesk::SettingsMgr& s) {
            s.setString(SessionMgr::kMusicFolderSetting, String(folder.c_str()), 0);
        });
        // The scanner's own answer says when the library is ready.
        SessionMgr& session = home.make();
        session.engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
        home.assets = &session.assetMgr();
        home.database = home.assets->database();
        home.initialize();
        home.update();
        session.start();
        bool restored = false;
        ASSERT_TRUE(testing_support::waitUntil([&home, &restored] {
            for (uint32_t type : home.update())
                restored = restored || type == kUIMsgLibraryReady;
            return restored;
        })) << "the library never became ready";
        for (int frame = 0; frame < 5; ++frame)
            home.update();
        EXPECT_EQ(home.tracksInMemory(), kTracks);
        EXPECT_TRUE(home.assets->saveChangedDatabases());
        session.shutdown();
        EXPECT_EQ(home.tracksOnDisk(), kTracks);
    }
}

} // namespace
