// The library's catalog is read beside the start-up and entered by the
// frames' updates a few milliseconds at a time: no main-thread turn waits for
// it, a command that needs the library waits in a queue, the decks are
// restored once it has entered, a quit stops a read not done, and nothing that
// saves before it writes a library not yet read.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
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
#include "core/session_manager/persistence/SessionRestore.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/AudioFixtures.h"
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
        s.engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
        assets = &s.assetMgr();
        database = assets->database();
        return s;
    }
    // "session.xml" with deck A holding the track of that id (16 hex digits).
    void writeSession(const char* uid) const
    {
        std::ofstream(home.path() + "/Documents/.Private/session.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><document><set bpm=\"124\"/><snapshotlist>"
               "<snapshot deckpos=\"0\" sync=\"0\" keylock=\"1\"><clip uid=\""
            << uid << "\" gain=\"1\" restype=\"local\"/></snapshot></snapshotlist></document>";
    }
    // Deck B is given the catalog's third track.
    void loadThirdTrackOnDeckB() const
    {
        Command load(kCmdLoadTrack);
        load.setParam(Command::kKeyDeckPosition, 1);
        load.setParam(CommandKey::kResId, 3u);
        load.setParam(CommandKey::kResType, 1u);
        session->handleCommand(load);
    }
    // Only begins the load, as the application does.
    void beginSession() { session->initialize(folders); }
    std::size_t tracksInMemory() const { return database->assetCount() - 1; }

    // One frame as the shell runs it: the update, and the start when the
    // session asks for it.
    void frame()
    {
        for (uint32_t type : update())
            if (type == kUIMsgStartSession && !session->isStarted())
                session->start();
    }
    // The persistent id of the track at a deck position (0: none).
    uint64_t trackAt(int position)
    {
        for (auto* deck : session->deckControllers()) {
            zo::kesk::AssetProperties properties(true);
            if (deck->getPlayer()->GetDeckIndex() == position
                && assets->getAssetProperties(deck->getLoadedTrack(), properties))
                return properties.m_persistentID;
        }
        return 0;
    }

    zo::kesk::AssetMgr* assets = nullptr;
    std::shared_ptr<AssetDatabaseLocal> database;
};

// A catalog reader that holds its read until the test lets it go, the read
// is stopped, or a generous minute passes; then reads as the application does.
class HeldReader {
public:
    AssetDatabaseLocal::CatalogReader reader()
    {
        return [this](const String& path, const String& recordings, const String& media, std::vector<AssetItem*>& items,
                   const std::atomic<bool>& stop) {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The stop flag is a plain flag: looked at every few milliseconds.
            while (!m_released && !stop.load() && std::chrono::steady_clock::now() < end)
                m_changed.wait_for(lock, std::chrono::milliseconds(5));
            m_stopped = stop.load() && !m_released;
            const bool read = zo::kesk::readAssetListFile(path, recordings, media, items, &stop);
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
    // The hold ended because the read was stopped.
    bool stopped()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopped;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    bool m_finished = false;
    bool m_stopped = false;
};

// A library home whose session was initialised with its catalog read held.
struct HeldReadHome : LibraryHome {
    HeldReadHome()
        : started(makeSession())
    {
        database->setCatalogReader(held.reader());
        beginSession();
    }
    HeldReader held;
    SessionMgr& started;
};

TEST(SessionLibraryLoadTest, TheStartUpDoesNotWaitForTheCatalogAndTheUpdatesEnterIt)
{
    HeldReadHome home;
    HeldReader& held = home.held;
    SessionMgr& session = home.started;
    EXPECT_FALSE(held.finished()) << "initialize waited for the catalog";
    EXPECT_FALSE(session.isLibraryLoaded());
    EXPECT_EQ(home.tracksInMemory(), 0u);

    held.release();
    ASSERT_TRUE(testing_support::waitUntil([&home, &session] {
        home.update();
        return session.isLibraryLoaded();
    }));
    EXPECT_TRUE(held.finished());
    EXPECT_EQ(home.tracksInMemory(), kTracks);
}

// While the read is held the main loop keeps turning: its updates and a
// command that needs the library come back at once, the command waiting in
// a queue; once the read is let go the tracks enter, the command runs, the
// session starts and the decks saved in the session file come back.
TEST(SessionLibraryLoadTest, TheMainLoopTurnsWhileTheReadIsHeldAndTheDecksComeBackOnceItIsReleased)
{
    HeldReadHome home;
    HeldReader& held = home.held;
    SessionMgr& session = home.started;
    home.writeSession("0000000000000102");
    for (int frame = 0; frame < 10; ++frame)
        home.frame();
    home.loadThirdTrackOnDeckB();
    session.processCommands();
    EXPECT_FALSE(held.finished()) << "a turn of the main loop waited for the catalog";
    EXPECT_FALSE(session.isLibraryLoaded());
    EXPECT_FALSE(session.isStarted());
    EXPECT_EQ(home.trackAt(1), 0u);

    held.release();
    // The session's start (which restores the decks) waits here, so that the
    // command's load is seen before the restore empties deck B.
    ASSERT_TRUE(testing_support::waitUntil([&home] {
        home.update();
        return home.trackAt(1) != 0;
    })) << "the command that waited never ran";
    EXPECT_EQ(home.trackAt(1), 0x103u);
    if (!session.isStarted())
        session.start();
    ASSERT_TRUE(testing_support::waitUntil([&home] {
        home.frame();
        return home.trackAt(0) != 0;
    })) << "the saved deck never came back";
    EXPECT_TRUE(session.isStarted());
    EXPECT_EQ(home.trackAt(0), 0x102u);
    EXPECT_EQ(home.tracksInMemory(), kTracks);
    session.shutdown();
}

TEST(SessionLibraryLoadTest, TheReadsEndIsToldOnceTheReadingThreadIsDone)
{
    HeldReadHome home;
    HeldReader& held = home.held;
    SessionMgr& session = home.started;
    EXPECT_FALSE(session.isLibraryReadDone());
    held.release();
    ASSERT_TRUE(testing_support::waitUntil([&session] { return session.isLibraryReadDone(); }));
    EXPECT_TRUE(held.finished());
    EXPECT_FALSE(session.isLibraryLoaded()) << "only the updates enter the tracks";
    ASSERT_TRUE(testing_support::waitUntil([&home, &session] {
        home.update();
        return session.isLibraryLoaded();
    }));
    EXPECT_EQ(home.tracksInMemory(), kTracks);
}

// The decks come back as soon as the library read knows their tracks, not
// once the music folder's first scan is merged; a deck whose saved track the
// read does not know waits for that merge, which may give the track back, and
// so does one whose file only the scan finds (no decoded copy to play from).
// The restore after the merge leaves decks that came back early alone.
TEST(SessionLibraryLoadTest, TheDecksComeBackOnceTheReadKnowsTheirTracksWithoutWaitingForTheScan)
{
    const struct {
        const char* name;
        const char* uid;
        bool cached;
        bool known;
        uint64_t restored; // deck A's track once the scan is merged
    } cases[] = {
        { "a track the catalog holds, decoded", "0000000000000102", true, true, 0x102 },
        { "a track the catalog holds, never decoded", "0000000000000102", false, false, 0x102 },
        { "a track only the scan could give back", "0000000000000999", true, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool scanned = false;
        LibraryHome home;
        SessionMgr& session = home.make([&scanned] { return scanned; });
        session.engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
        home.assets = &session.assetMgr();
        home.database = home.assets->database();
        home.writeSession(c.uid);
        home.beginSession();
        ASSERT_TRUE(testing_support::waitUntil([&home, &session] {
            home.update();
            return session.isLibraryLoaded();
        }));
        if (c.cached) {
            ASSERT_TRUE(testing_support::makeWav(home.assets->getAssetCachePath(0x102).c_str(), 2.0));
        }
        session.start();
        home.frame();
        EXPECT_TRUE(session.sessionRestore().isRestorePending());
        EXPECT_EQ(session.sessionFile().isSessionRestored(), c.known);
        EXPECT_EQ(home.trackAt(0), c.known ? 0x102u : 0u);
        home.loadThirdTrackOnDeckB();

        scanned = true;
        ASSERT_TRUE(testing_support::waitUntil([&home, &session] {
            home.frame();
            return !session.sessionRestore().isRestorePending();
        }));
        EXPECT_TRUE(session.sessionFile().isSessionRestored());
        EXPECT_EQ(home.trackAt(0), c.restored);
        // Deck B's load, of a track never decoded whose file only the scan
        // finds, waited for the scan and ran after the restore.
        EXPECT_EQ(home.trackAt(1), 0x103u);
        session.shutdown();
    }
}

// A quit while the read is held stops the read rather than waiting for it,
// and leaves the catalog on disk as it was; the saves before the first frame
// enter the read first, so that the catalog keeps its tracks.
TEST(SessionLibraryLoadTest, AQuitStopsAReadNotDoneAndASaveEntersItFirst)
{
    {
        HeldReadHome home;
        home.started.shutdown();
        EXPECT_TRUE(home.held.stopped()) << "the quit waited for the hold to end";
        EXPECT_EQ(home.tracksOnDisk(), kTracks);
    }
    const std::vector<std::pair<const char*, std::function<void(LibraryHome&)>>> saves = {
        { "the background's save", [](LibraryHome& h) { h.session->sessionFile().saveSession(); } },
        { "the periodic save", [](LibraryHome& h) { h.assets->saveChangedDatabases(); } },
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        LibraryHome home;
        home.makeSession();
        home.beginSession();
        save(home);
        EXPECT_EQ(home.tracksInMemory(), kTracks);
        EXPECT_EQ(home.tracksOnDisk(), kTracks);
        // The updates then enter nothing a second time.
        for (int frame = 0; frame < 3; ++frame)
            home.update();
        EXPECT_TRUE(home.session->isLibraryLoaded());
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
