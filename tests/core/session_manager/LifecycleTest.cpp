#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/persistence/LifecycleHooks.h"
#include "core/session_manager/persistence/SessionFile.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// A started session with an analysed, decoded track on deck A.
struct PlayingHome : DeckHome {
    PlayingHome()
        : DeckHome({}, readyLibrary(), true)
    {
        track = prepareFirstTrack(120.0f);
        load(0, track);
        update();
    }
    void togglePlay()
    {
        Command play(kCmdPlayPause);
        play.setDeckId(static_cast<int>(session->getDeckIdAtPosition(0)));
        session->handleCommand(play);
    }
    int graceful() { return session->settings()->getInt("Graceful Shutdown", -1); }
    AssetResID track;
};

} // namespace

// A playing deck keeps the engine running in the background; once nothing
// plays the next background entry hibernates it and the foreground restarts
// it. Either way the run counts as ended gracefully and the jog references
// are forgotten.
TEST(LifecycleTest, BackgroundHibernatesOnlyWhenNothingPlaysAndForegroundRestarts)
{
    PlayingHome home;
    ASSERT_FALSE(home.track.isNull());
    home.togglePlay();
    ASSERT_TRUE(home.session->isAnyDeckPlaying());
    home.deckAt(0)->setLastJogValue(0.3f);
    home.session->settings()->setInt("Graceful Shutdown", 0);

    home.session->sessionFile().saveSession();
    home.session->lifecycle().enterBackground();
    EXPECT_FALSE(home.session->lifecycle().isOutputHibernated());
    EXPECT_TRUE(home.session->engine().IsDeviceRunning());
    EXPECT_EQ(home.graceful(), 1);
    EXPECT_FLOAT_EQ(home.deckAt(0)->getLastJogValue(), -2.0f);

    home.togglePlay();
    for (int i = 0; i < 400 && !home.session->songProcessor().isIdle(); ++i)
        home.update();
    ASSERT_FALSE(home.session->isAnyDeckPlaying());
    home.session->lifecycle().enterBackground();
    EXPECT_TRUE(home.session->lifecycle().isOutputHibernated());

    home.session->lifecycle().enterForeground();
    EXPECT_FALSE(home.session->lifecycle().isOutputHibernated());
    EXPECT_TRUE(home.session->engine().IsDeviceRunning());
}

// The remote toggle pauses and resumes the output only while a deck plays.
TEST(LifecycleTest, TheRemoteToggleActsOnlyWhileADeckPlays)
{
    PlayingHome home;
    ASSERT_TRUE(home.session->engine().IsDeviceRunning());
    home.session->lifecycle().onRemoteControlToggle();
    EXPECT_TRUE(home.session->engine().IsDeviceRunning());
    home.togglePlay();
    home.session->lifecycle().onRemoteControlToggle();
    EXPECT_FALSE(home.session->engine().IsDeviceRunning());
    EXPECT_TRUE(home.session->isAnyDeckPlaying());
    home.session->lifecycle().onRemoteControlToggle();
    EXPECT_TRUE(home.session->engine().IsDeviceRunning());
}

// The foreground deletes the outbox's regular files; sub-folders, links and
// what links point at stay.
TEST(LifecycleTest, TheForegroundEmptiesTheOutboxOfRegularFilesOnly)
{
    PlayingHome home;
    const std::filesystem::path outbox = home.folders->getOutboxPath().c_str();
    std::filesystem::create_directories(outbox / "kept");
    std::ofstream(outbox / "upload.ogg") << "x";
    std::ofstream(outbox / "kept" / "inner.txt") << "x";
    const std::filesystem::path outside = std::filesystem::path(home.home.path()) / "outside.txt";
    std::ofstream(outside) << "x";
    std::filesystem::create_symlink(outside, outbox / "link");

    home.session->lifecycle().enterForeground();
    EXPECT_FALSE(std::filesystem::exists(outbox / "upload.ogg"));
    EXPECT_TRUE(std::filesystem::exists(outbox / "kept" / "inner.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(outbox / "link"));
    EXPECT_TRUE(std::filesystem::exists(outside));
}

// Shutdown saves the session with its decks (a quit on this platform need
// not pass through the background), releases the decks, ends gracefully and
// leaves no sync worker.
TEST(LifecycleTest, ShutdownSavesTheSessionAndReleasesEverything)
{
    PlayingHome home;
    const std::string sessionFile = home.session->sessionFile().sessionFilePath().c_str();
    std::filesystem::remove(sessionFile);
    home.session->settings()->setInt("Graceful Shutdown", 0);
    home.session->shutdown();
    std::ifstream saved(sessionFile);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<snapshot deckpos=\"0\""), std::string::npos) << text;
    EXPECT_NE(text.find("<clip "), std::string::npos) << text;
    EXPECT_EQ(home.session->deckControllers().count(), 0u);
    EXPECT_FALSE(home.session->sessionFile().isSessionRestored());
    EXPECT_EQ(home.session->collectionSync(), nullptr);
    EXPECT_EQ(home.graceful(), 1);
}

// Returning to the foreground tells the user about the music folder only when
// it cannot be read, never while its first scan is still running.
TEST(LifecycleTest, TheForegroundRaisesTheMusicFolderNoticeOnlyForAnUnreadableFolder)
{
    struct Case {
        const char* name;
        bool folderExists;
        bool noticed;
    } cases[] = { { "scanning a readable folder", true, false }, { "a missing folder", false, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHome home;
        if (!c.folderExists)
            home.store([&home](zo::kesk::SettingsMgr& s) {
                s.setString(SessionMgr::kMusicFolderSetting, String((home.home / "NoMusic").c_str()), 0);
            });
        home.make([] { return false; }); // its first scan never finishes
        home.initialize();
        home.update();
        home.session->lifecycle().enterForeground();
        const std::vector<uint32_t> types = home.update();
        EXPECT_EQ(std::count(types.begin(), types.end(), kUIMsgMusicLibraryAccessNeeded), c.noticed ? 1 : 0);
    }
}
