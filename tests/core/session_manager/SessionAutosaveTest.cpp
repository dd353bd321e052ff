#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/persistence/Autosave.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "tests/support/HeldWriteGate.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using testing_support::HeldWriteGate;
using zo::kesk::Autosave;
namespace fs = std::filesystem;

constexpr uint64_t kTrack = 0x00000012A0B0C0D1;

// A restored session whose clock the test moves.
struct AutosaveHome : DeckHome {
    AutosaveHome()
        : DeckHome({ { kTrack, 120.0f } }, readyLibrary())
    {
        session->setClock([this] { return clock; });
        session->sessionRestore().restoreSession();
    }
    // Moves the clock and runs a frame; the messages it posted.
    std::vector<uint32_t> at(double seconds)
    {
        clock = seconds;
        // The session's files are written on a thread of its own, which
        // between two periods has long written what was queued.
        session->fileWriter()->flush();
        std::vector<uint32_t> posted = update();
        // The catalog is written on a thread of its own.
        session->assetMgr().database()->finishCatalogWrite();
        session->fileWriter()->flush();
        return posted;
    }
    std::string sessionFile() const { return session->sessionFile().sessionFilePath().c_str(); }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    double clock = 1000.0;
};

// Opens the write gate when the main thread has not come back within its
// bound, so a frame that waits for the disk fails the test instead of
// hanging it.
class FrameWatchdog {
public:
    explicit FrameWatchdog(std::chrono::seconds bound)
        : m_thread([this, bound] {
            std::unique_lock lock(m_mutex);
            if (!m_back.wait_for(lock, bound, [this] { return m_returned; })) {
                m_stalled = true;
                HeldWriteGate::release();
            }
        })
    {
    }
    ~FrameWatchdog() { returned(); }
    FrameWatchdog(const FrameWatchdog&) = delete;
    FrameWatchdog& operator=(const FrameWatchdog&) = delete;

    // The main thread is back; whether it came too late.
    bool returned()
    {
        {
            std::lock_guard lock(m_mutex);
            m_returned = true;
        }
        m_back.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_stalled;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_back;
    bool m_returned = false;
    bool m_stalled = false;
    std::thread m_thread;
};

bool names(const std::string& text, uint64_t track)
{
    char uid[32];
    std::snprintf(uid, sizeof uid, "uid=\"%08lX%08lX\"", static_cast<unsigned long>(track >> 32),
        static_cast<unsigned long>(track & 0xFFFFFFFFu));
    return text.find(uid) != std::string::npos;
}

} // namespace

// A killed program loses at most one period: the session file and the
// catalog follow the session within it, and an unchanged session is not
// written again.
TEST(SessionAutosaveTest, TheSessionAndTheCatalogAreSavedWithinAPeriodOfAChange)
{
    AutosaveHome home;
    const std::string catalog = home.folders->getCatalogPath().c_str();
    fs::remove(catalog);
    home.at(1000.0);
    EXPECT_TRUE(fs::exists(home.sessionFile()));
    EXPECT_TRUE(fs::exists(catalog)) << "the library is saved with the session";

    home.load(0, home.idOf(kTrack));
    home.at(1000.0 + Autosave::kAutosaveSeconds - 1.0);
    EXPECT_FALSE(names(AutosaveHome::read(home.sessionFile()), kTrack)) << "not before the period";
    home.at(1000.0 + Autosave::kAutosaveSeconds);
    EXPECT_TRUE(names(AutosaveHome::read(home.sessionFile()), kTrack));

    // Nothing changed: nothing is written.
    fs::remove(home.sessionFile());
    fs::remove(catalog);
    home.at(1000.0 + 3 * Autosave::kAutosaveSeconds);
    EXPECT_FALSE(fs::exists(home.sessionFile()));
    EXPECT_FALSE(fs::exists(catalog));
}

// A playlist whose file cannot be written is tried again each period and the
// user is told once, with the cause, until it is written.
TEST(SessionAutosaveTest, AFailedPlaylistSaveIsRetriedAndTold)
{
    AutosaveHome home;
    home.at(1000.0);
    // A file where the playlists' folder should be: every write there fails,
    // for root as well.
    const fs::path playlists = home.folders->getPlaylistsPath().c_str();
    fs::remove_all(playlists);
    std::ofstream(playlists) << "not a folder";
    home.session->library().createPlaylistWithAssets(String("Friday"), {}, 0, 0, 0);

    auto dialogs = [&home] { return home.dialogTexts(); };
    home.at(1000.0 + Autosave::kAutosaveSeconds);
    EXPECT_TRUE(home.session->assetMgr().database()->hasUnsavedPlaylists());
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].rfind("librarysavefailed: ", 0), 0u) << dialogs()[0];
    EXPECT_GT(dialogs()[0].size(), std::string("librarysavefailed: ").size()) << "the cause is told";
    home.at(1000.0 + 2 * Autosave::kAutosaveSeconds);
    EXPECT_TRUE(dialogs().empty()) << "told once";

    fs::remove(playlists);
    fs::create_directories(playlists);
    home.at(1000.0 + 3 * Autosave::kAutosaveSeconds);
    bool written = false;
    for (const auto& entry : fs::directory_iterator(playlists))
        written = written || AutosaveHome::read(entry.path()).find("Friday") != std::string::npos;
    EXPECT_TRUE(written);
    home.at(1000.0 + 4 * Autosave::kAutosaveSeconds);
    EXPECT_FALSE(home.session->assetMgr().database()->hasUnsavedPlaylists());
}

// On a home known not to be writable a failed save is still tried each
// period, but its notice is the home's own, told once.
TEST(SessionAutosaveTest, AFailedSaveOnAHomeThatCannotBeWrittenIsToldOnce)
{
    AutosaveHome home;
    home.at(1000.0);
    const fs::path playlists = home.folders->getPlaylistsPath().c_str();
    fs::remove_all(playlists);
    std::ofstream(playlists) << "not a folder";
    home.session->reportStorageWriteError(EROFS);
    home.session->library().createPlaylistWithAssets(String("Friday"), {}, 0, 0, 0);
    home.at(1000.0 + Autosave::kAutosaveSeconds);
    EXPECT_EQ(home.dialogTexts(), std::vector<std::string> { "readonlystorage: " + std::string(std::strerror(EROFS)) });
    home.at(1000.0 + 2 * Autosave::kAutosaveSeconds);
    EXPECT_TRUE(home.dialogTexts().empty());
}

// A disk that does not answer holds the session's file writer, never the
// main thread: a playlist edit and the periodic save (the session file, the
// history, the settings, the library) return at once, and what they queued
// lands once the disk answers.
TEST(SessionAutosaveTest, SavesReturnAtOnceWhileTheDiskDoesNotAnswer)
{
    AutosaveHome home;
    home.at(1000.0);
    home.load(0, home.idOf(kTrack));
    home.session->settings()->setInt("Held disk", 7);
    {
        HeldWriteGate gate;
        FrameWatchdog watchdog(std::chrono::seconds(20));
        home.session->library().createPlaylistWithAssets(String("Friday"), {}, 0, 0, 0);
        home.clock = 1000.0 + Autosave::kAutosaveSeconds;
        home.update();
        ASSERT_FALSE(watchdog.returned()) << "the main thread waited for the disk";
        EXPECT_TRUE(home.session->fileWriter()->isPending(String(home.sessionFile().c_str())));
        EXPECT_FALSE(names(AutosaveHome::read(home.sessionFile()), kTrack)) << "nothing passes the held gate";
    }
    ASSERT_TRUE(home.session->fileWriter()->flush());
    home.session->assetMgr().database()->finishCatalogWrite();
    EXPECT_TRUE(names(AutosaveHome::read(home.sessionFile()), kTrack));
    EXPECT_NE(AutosaveHome::read(home.session->settings()->path().c_str()).find("Held disk"), std::string::npos);
    bool playlistWritten = false;
    for (const auto& entry : fs::directory_iterator(home.folders->getPlaylistsPath().c_str()))
        playlistWritten = playlistWritten || AutosaveHome::read(entry.path()).find("Friday") != std::string::npos;
    EXPECT_TRUE(playlistWritten);
}

// The move to the background (and a quit, and a lost display, which save the
// same way) returns only once the file writer has written what the save
// queued: the process may end right after it.
TEST(SessionAutosaveTest, TheBackgroundSaveReturnsWithEveryFileOnDisk)
{
    AutosaveHome home;
    home.at(1000.0);
    home.load(0, home.idOf(kTrack));
    home.session->settings()->setInt("Saved before the end", 3);
    HeldWriteGate gate;
    // The disk answers again once the writer waits for it.
    std::thread disk([] {
        HeldWriteGate::writerWaits();
        HeldWriteGate::release();
    });
    home.session->sessionFile().saveSession();
    const bool sessionPending = home.session->fileWriter()->isPending(String(home.sessionFile().c_str()));
    const bool settingsPending = home.session->fileWriter()->isPending(home.session->settings()->path());
    disk.join();
    EXPECT_FALSE(sessionPending);
    EXPECT_FALSE(settingsPending);
    EXPECT_TRUE(names(AutosaveHome::read(home.sessionFile()), kTrack));
    EXPECT_NE(
        AutosaveHome::read(home.session->settings()->path().c_str()).find("Saved before the end"), std::string::npos);
}

namespace {

// Files the atomic writes leave while under way, anywhere in the home.
std::vector<std::string> partialFiles(const std::string& home)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.path().filename().string().find(".partial-") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

int storedGracefulShutdown(const std::shared_ptr<zo::kesk::DirectoryMap>& folders)
{
    zo::kesk::SettingsMgr stored(folders);
    return stored.getInt("Graceful Shutdown", -1);
}

} // namespace

// A quit on a slow disk returns (and the process ends) only once the file
// writer has written everything queued: each write here takes 30 s of the
// session's clock, 20 playlists and more in all, far past any fixed bound.
// Meanwhile it reports the files left, and says in the log when all is
// written; the settings are marked graceful, and no temporary file is left.
TEST(SessionAutosaveTest, AQuitOnASlowDiskWritesEverythingQueuedBeforeItEnds)
{
    AutosaveHome home;
    home.at(1000.0);
    std::atomic<double> clock { 2000.0 };
    home.session->setClock([&clock] { return clock.load(); });
    std::atomic<int> reports { 0 };
    std::atomic<std::size_t> mostLeft { 0 };
    home.session->setQuitSaveProgress([&](std::size_t left) {
        mostLeft = std::max(mostLeft.load(), left);
        ++reports;
    });
    zo::vekit::BackgroundFileWriter& writer = *home.session->fileWriter();
    std::atomic<bool> ended { false };
    std::atomic<int> slowWrites { 0 };
    std::atomic<int> heldAtTheEnd { 0 };
    HeldWriteGate gate;
    // Queued behind the held first one.
    for (int i = 0; i < 20; ++i)
        home.session->library().createPlaylistWithAssets(String(("Set " + std::to_string(i)).c_str()), {}, 0, 0, 0);
    // The slow disk: each write waits at the gate for 30 s of the session's
    // clock, then goes through.
    std::thread disk([&] {
        while (!ended.load()) {
            if (!testing_support::waitUntil(
                    [&] { return ended.load() || zo::vekit::AtomicWriteGate::waitingWrites() > 0; }))
                return;
            if (ended.load())
                return;
            const int seen = reports.load();
            clock = clock.load() + 30.0;
            // Once the quit waits for the writer, it sees the time pass and goes on waiting.
            testing_support::waitUntil([&] { return reports.load() > seen; }, std::chrono::milliseconds(300));
            heldAtTheEnd += ended.load() ? 1 : 0;
            const unsigned long before = writer.writesEnded();
            const int waiting = zo::vekit::AtomicWriteGate::waitingWrites();
            HeldWriteGate::letOneThrough();
            // A write of the writer ends, or one the main thread makes itself passes.
            if (!testing_support::waitUntil([&] {
                    return writer.writesEnded() > before || zo::vekit::AtomicWriteGate::waitingWrites() < waiting
                        || ended.load();
                }))
                return;
            ++slowWrites;
        }
    });
    testing_support::LogCapture log;
    home.session->shutdown();
    ended = true;
    disk.join();
    EXPECT_EQ(heldAtTheEnd.load(), 0) << "ended with a write held";
    EXPECT_EQ(log.count("files still unwritten"), 0) << "no wait of the quit gave up on a disk that still writes";
    EXPECT_EQ(log.count("Quit: every queued file is written, "), 1) << "a wait shown on screen is told in the log";
    EXPECT_GE(slowWrites, 20);
    EXPECT_GT(reports.load(), 0);
    EXPECT_GE(mostLeft.load(), 1u);
    int written = 0;
    for (const auto& entry : fs::directory_iterator(home.folders->getPlaylistsPath().c_str()))
        written += AutosaveHome::read(entry.path()).find("Set ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(written, 20);
    EXPECT_EQ(storedGracefulShutdown(home.folders), 1);
    EXPECT_EQ(partialFiles(home.home.path()), std::vector<std::string> {});
}

// A write that fails at the quit (here a playlist whose folder is a file)
// is said in the log and keeps the settings from being marked graceful.
TEST(SessionAutosaveTest, AQuitWithAFailedWriteIsNotMarkedGraceful)
{
    AutosaveHome home;
    home.at(1000.0);
    const fs::path playlists = home.folders->getPlaylistsPath().c_str();
    fs::remove_all(playlists);
    std::ofstream(playlists) << "not a folder";
    home.session->library().createPlaylistWithAssets(String("Friday"), {}, 0, 0, 0);
    home.session->settings()->setInt("Graceful Shutdown", 0); // as every start sets it
    testing_support::LogCapture log;
    home.session->shutdown();
    EXPECT_TRUE(log.waitFor("file writes failed; the settings are not marked as a graceful shutdown"));
    EXPECT_EQ(storedGracefulShutdown(home.folders), 0);
    EXPECT_EQ(partialFiles(home.home.path()), std::vector<std::string> {});
}

// A catalog the quit's save cannot write (here a folder stands where it
// belongs) is said in the log and keeps the settings from being marked
// graceful, as a failed queued write does.
TEST(SessionAutosaveTest, AQuitWhoseCatalogWriteFailedIsNotMarkedGraceful)
{
    AutosaveHome home;
    home.at(1000.0);
    const fs::path catalog = home.folders->getCatalogPath().c_str();
    fs::remove(catalog);
    fs::create_directories(catalog / "held");
    home.session->settings()->setInt("Graceful Shutdown", 0); // as every start sets it
    testing_support::LogCapture log;
    home.session->shutdown();
    EXPECT_TRUE(log.waitFor("the library was not saved; the settings are not marked as a graceful shutdown"));
    EXPECT_EQ(storedGracefulShutdown(home.folders), 0);
    EXPECT_TRUE(fs::is_directory(catalog / "held")) << "nothing written over";
}

// The periodic save writes the catalog in steps, frame by frame, on a thread
// of its own: a write of it that fails is told like any other save failure,
// at the next period, once per run of failures.
TEST(SessionAutosaveTest, AFailedSteppedCatalogWriteIsTold)
{
    AutosaveHome home;
    home.at(1000.0);
    // A folder holding a file where the catalog belongs: no write replaces it.
    const fs::path catalog = home.folders->getCatalogPath().c_str();
    fs::remove(catalog);
    fs::create_directories(catalog / "held");
    TrackAnalysisInfo info;
    info.setResID(home.idOf(kTrack));
    info.setAutoBPM(128.0f);
    home.session->assetMgr().setAnalysisInfo(info, 0);

    // Frames only, as the program runs: no save waits for the catalog.
    std::vector<std::string> told;
    auto frame = [&home, &told] {
        home.update();
        for (const std::string& text : home.dialogTexts())
            told.push_back(text);
    };
    for (int i = 1; i <= 3; ++i) {
        home.clock = 1000.0 + i * Autosave::kAutosaveSeconds;
        home.session->fileWriter()->flush();
        frame();
        EXPECT_TRUE(testing_support::waitUntil([&] {
            frame();
            return !home.session->needsRegularUpdates();
        }));
    }
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(told[0].rfind("librarysavefailed: ", 0), 0u) << told[0];
}

namespace {

// The library edit the tests of an early quit or save keep: the track's
// tempo set by hand.
void setTempoByHand(DeckHome& home)
{
    TrackAnalysisInfo info;
    info.setResID(home.idOf(kTrack));
    info.setAutoBPM(120.0f);
    info.setUserBPM(126.5f);
    home.session->assetMgr().setAnalysisInfo(info, 0);
}

// An orderly quit (of a start, which marks the quit not graceful until it
// ends) writes that edit to the catalog and is marked graceful.
void expectAQuitKeepsTheTempoSetByHand(DeckHome& home)
{
    home.session->settings()->setInt("Graceful Shutdown", 0);
    home.session->shutdown();
    const std::string catalog = AutosaveHome::read(home.folders->getCatalogPath().c_str());
    EXPECT_NE(catalog.find("ubpm=\"126.5"), std::string::npos) << catalog;
    EXPECT_TRUE(names(catalog, kTrack));
    EXPECT_EQ(storedGracefulShutdown(home.folders), 1);
}

} // namespace

// An edit made before the music folder's first scan is merged (a large
// library's first scan takes minutes) reaches the catalog at an orderly
// quit, which is then marked graceful as any other.
// Both with the decks already back and with a restore that waits for the scan.
TEST(SessionAutosaveTest, AQuitBeforeTheFirstScanEndedKeepsTheLibraryEdits)
{
    for (const bool restored : { true, false }) {
        SCOPED_TRACE(restored ? "decks restored" : "restore waiting for the scan");
        DeckHome home({ { kTrack, 120.0f } }, [] { return false; });
        if (restored)
            home.session->sessionRestore().restoreSession();
        ASSERT_EQ(home.session->sessionFile().isSessionRestored(), restored);
        setTempoByHand(home);
        expectAQuitKeepsTheTempoSetByHand(home);
    }
}

// A kill during a long first scan of the music folder loses no more than a
// period of the library's edits: the periodic save writes the catalog as it
// was read with the edits made since (nothing is merged yet), with the decks
// already back and with a restore that waits for the scan.
TEST(SessionAutosaveTest, ThePeriodicSaveKeepsTheLibraryEditsMadeDuringTheFirstScan)
{
    for (const bool restored : { true, false }) {
        SCOPED_TRACE(restored ? "decks restored" : "restore waiting for the scan");
        DeckHome home({ { kTrack, 120.0f } }, [] { return false; });
        double clock = 1000.0;
        home.session->setClock([&clock] { return clock; });
        if (restored)
            home.session->sessionRestore().restoreSession();
        ASSERT_EQ(home.session->sessionFile().isSessionRestored(), restored);
        const std::string catalogPath = home.folders->getCatalogPath().c_str();
        auto period = [&home, &clock](double at) {
            clock = at;
            home.update();
            // The catalog's text is built over frames and written on a
            // thread of its own.
            home.session->assetMgr().database()->finishCatalogWrite();
        };
        period(clock);
        setTempoByHand(home);
        period(clock + Autosave::kAutosaveSeconds);
        // No quit: what is on disk now is what a kill leaves.
        const std::string catalog = AutosaveHome::read(catalogPath);
        EXPECT_NE(catalog.find("ubpm=\"126.5"), std::string::npos) << catalog;
        EXPECT_TRUE(names(catalog, kTrack));
    }
}

// A quit once the music folder's scan has ended but while the restore still
// waits for its merge (a large library's takes many frames) keeps the
// library's edits, and is marked graceful as any other.
TEST(SessionAutosaveTest, AQuitWhileTheFirstScanIsMergedKeepsTheLibraryEdits)
{
    DeckHome home({ { kTrack, 120.0f } }, [] { return true; });
    ASSERT_FALSE(home.session->sessionFile().isSessionRestored());
    setTempoByHand(home);
    expectAQuitKeepsTheTempoSetByHand(home);
}
