// What the main thread does during frames while the DJ loads tracks, the
// music folder is scanned and the session is saved: no frame takes more
// than a tenth of a second of the main thread's own CPU time (a frame that
// long is a visible stall whatever the machine's load).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DeckSessionSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/persistence/Autosave.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "tests/support/AudioFixtures.h"
#include "vekit/base/ThreadCpuClock.h"

namespace {

using namespace session_test;

// The sanitizers' own checks and allocator cost the main thread several
// times its CPU time (and their allocator's locks spin under contention:
// single frames of 0.2-0.27 s were seen under ASan with a busy process per
// core beside the test), so a sanitized build is held to a wider bound.
// gcc names its sanitizers by macros, clang by __has_feature.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TURNOVA_TEST_UNDER_TSAN 1
#elif __has_feature(address_sanitizer)
#define TURNOVA_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TURNOVA_TEST_UNDER_TSAN 1
#elif defined(__SANITIZE_ADDRESS__)
#define TURNOVA_TEST_UNDER_ASAN 1
#endif
#if defined(TURNOVA_TEST_UNDER_TSAN)
constexpr double kSanitizerFactor = 10.0;
#elif defined(TURNOVA_TEST_UNDER_ASAN)
constexpr double kSanitizerFactor = 4.0;
#else
constexpr double kSanitizerFactor = 1.0;
#endif
constexpr double kFrameCpuBound = 0.1 * kSanitizerFactor;
constexpr double kFrameSeconds = 1.0 / 60.0;

struct Worst {
    double seconds = 0.0;
    int frame = -1;
    void take(double cpu, int at)
    {
        if (cpu > seconds) {
            seconds = cpu;
            frame = at;
        }
    }
};

TEST(FrameCpuTest, LoadsScansAndSavesLeaveEachFrameUnderATenthOfASecondOfCpu)
{
    // A large library (each save writes what changed of it), a few cached
    // tracks that load, and a music folder that grows between scans.
    std::vector<LibraryTrack> tracks;
    for (uint64_t i = 0; i < 3000; ++i)
        tracks.push_back({ 0x5000 + i, i % 3 == 0 ? 0.0f : 118.0f + static_cast<float>(i % 7), i < 6, 30 });
    DeckHome home(tracks, static_cast<const zo::kesk::SessionMgr*>(nullptr), true, 8);
    double clock = 5000.0;
    home.session->setClock([&clock] { return clock; });
    std::vector<AssetResID> loadable;
    for (uint64_t i = 0; i < 6; ++i)
        loadable.push_back(home.idOf(0x5000 + i));

    Worst loads, scans, saves, others;
    int scanned = 0;
    constexpr int kFrames = 2400;
    for (int frame = 0; frame < kFrames; ++frame) {
        clock += kFrameSeconds;
        const double before = zo::vekit::ThreadCpuClock::now();
        Worst* kind = &others;
        if (frame % 25 == 0) {
            home.load(frame / 25 % 2, loadable[static_cast<size_t>(frame / 50) % loadable.size()]);
            kind = &loads;
        }
        if (frame % 400 == 200) {
            // A file more in the music folder, and the library read again.
            testing_support::makeWav(home.home.path() + "/Music/added" + std::to_string(frame) + ".wav", 2.0, 330.0);
            home.session->songLibMgr()->requestRescan();
            ++scanned;
            kind = &scans;
        }
        if (frame % 600 == 300) {
            // A changed track (the library's save writes it), and the
            // background's whole save.
            TrackAnalysisInfo info;
            info.setResID(loadable[0]);
            info.setAutoBPM(100.0f + static_cast<float>(frame % 50));
            home.session->assetMgr().setAnalysisInfo(info, 0);
            home.session->sessionFile().saveSession();
            kind = &saves;
        }
        home.update();
        const double cpu = zo::vekit::ThreadCpuClock::now() - before;
        kind->take(cpu, frame);
    }
    EXPECT_GT(scanned, 0);
    std::printf("worst frame CPU: loads %.4f s (frame %d), scans %.4f s (frame %d), saves %.4f s (frame %d), others "
                "%.4f s (frame %d)\n",
        loads.seconds, loads.frame, scans.seconds, scans.frame, saves.seconds, saves.frame, others.seconds,
        others.frame);
    EXPECT_LT(loads.seconds, kFrameCpuBound) << "frame " << loads.frame;
    EXPECT_LT(scans.seconds, kFrameCpuBound) << "frame " << scans.frame;
    EXPECT_LT(saves.seconds, kFrameCpuBound) << "frame " << saves.frame;
    EXPECT_LT(others.seconds, kFrameCpuBound) << "frame " << others.frame;
}

// The periodic save of a very large library: it compares the whole catalog
// with the last one written every period (and writes it when a track
// changed), which must not cost one frame a visible stall.
TEST(FrameCpuTest, ThePeriodicSaveOfALargeLibraryLeavesEachFrameUnderATenthOfASecondOfCpu)
{
    // Half as large again as the largest library measured in the Release
    // program, whose catalog text alone took 0.12-0.19 s there: the
    // sanitizers' wider bound still holds the whole text in one frame to
    // account.
    constexpr uint64_t kTracks = 30000;
    std::vector<LibraryTrack> tracks;
    for (uint64_t i = 0; i < kTracks; ++i)
        tracks.push_back({ 0x9000 + i, 118.0f + static_cast<float>(i % 7), i == 0, 30 });
    // The library counts as read (no scan, which would keep only the music
    // folder's tracks) and the session as restored, so the periodic save runs.
    DeckHome home(tracks, readyLibrary());
    double clock = 5000.0;
    home.session->setClock([&clock] { return clock; });
    home.session->sessionRestore().restoreSession();
    // The first frame enters the catalog's read (a load, measured by the
    // test above) and makes the first save.
    home.update();
    ASSERT_EQ(home.session->assetMgr().database()->assetCount(), tracks.size() + 1);
    const AssetResID changed = home.idOf(0x9000);
    const std::string catalog = home.folders->getCatalogPath().c_str();

    Worst frames;
    constexpr int kPeriods = 4;
    const int perPeriod = static_cast<int>(zo::kesk::Autosave::kAutosaveSeconds / kFrameSeconds) + 1;
    for (int frame = 0; frame < kPeriods * perPeriod + 120; ++frame) {
        clock += kFrameSeconds;
        if (frame % perPeriod == perPeriod / 2 && frame < kPeriods * perPeriod) {
            // The last period's write is over (it runs on its own thread, at
            // the machine's pace), so that this period's save copies the
            // tracks and starts another.
            home.session->assetMgr().database()->finishCatalogWrite();
            TrackAnalysisInfo info;
            info.setResID(changed);
            info.setAutoBPM(90.0f + static_cast<float>(frame / perPeriod));
            home.session->assetMgr().setAnalysisInfo(info, 0);
        }
        const double before = zo::vekit::ThreadCpuClock::now();
        home.update();
        frames.take(zo::vekit::ThreadCpuClock::now() - before, frame);
    }
    // A period that found the last write still going wrote nothing; the
    // next one writes what changed.
    home.session->assetMgr().database()->finishCatalogWrite();
    clock += zo::kesk::Autosave::kAutosaveSeconds;
    home.update();
    home.session->assetMgr().database()->finishCatalogWrite();
    std::printf("worst frame CPU with %llu tracks: %.4f s (frame %d)\n", static_cast<unsigned long long>(kTracks),
        frames.seconds, frames.frame);
    EXPECT_LT(frames.seconds, kFrameCpuBound) << "frame " << frames.frame;
    std::ifstream in(catalog);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("abpm=\"93\""), std::string::npos) << "the last period's change is on disk";
    EXPECT_NE(text.find("</document>"), std::string::npos) << "written whole";
}

// A start that restores two loaded decks while its scan of the music folder
// merges: one file gone, kept aside beside a large library a scan had kept
// aside before (whose copies are read and written again), and one new file
// looked for among them; then a session save and the periodic save. Every frame of the start is held to the bound.
TEST(FrameCpuTest, AStartThatRestoresTwoDecksAndMergesItsScanLeavesEachFrameUnderATenthOfASecondOfCpu)
{
    // The first run's scan keeps only the music folder's tracks: the large
    // library it read is kept aside, with its cues and analysis.
    std::vector<LibraryTrack> tracks;
    for (uint64_t i = 0; i < 8000; ++i)
        tracks.push_back({ 0x70000 + i, 120.0f, false, 30 });
    DeckHome home(tracks, static_cast<const zo::kesk::SessionMgr*>(nullptr), true, 4);
    std::vector<AssetResID> music;
    std::vector<uint64_t> onDeck;
    for (const zo::kesk::AssetItem* item : home.session->assetMgr().database()->assets()) {
        if (item == nullptr || item->m_properties.m_persistentID - 0x70000 < tracks.size() || music.size() == 2)
            continue;
        const AssetResID id = item->m_properties.m_resID;
        testing_support::makeWav(
            home.session->assetMgr().getAssetCachePath(item->m_properties.m_persistentID).c_str(), 10.0, 220.0);
        TrackAnalysisInfo info;
        info.setResID(id);
        info.setAutoBPM(124.0f);
        home.session->assetMgr().setAnalysisInfo(info, 0);
        music.push_back(id);
        onDeck.push_back(item->m_properties.m_persistentID);
    }
    ASSERT_EQ(music.size(), 2u);
    home.load(0, music[0]);
    home.load(1, music[1]);
    for (int i = 0; i < 5; ++i)
        home.update();
    ASSERT_NE(home.deckAt(0), nullptr);
    ASSERT_NE(home.deckAt(1), nullptr);
    // The program quits as the window's close does: library and session saved.
    home.session->assetMgr().saveDatabases();
    home.session->sessionFile().saveSession();
    home.session->shutdown();
    home.session.reset();
    ZO::GP::Exit_GP();

    // Between runs one file of the music folder went away and a new one
    // came: the merge looks for it among the kept tracks, whose copies are
    // read on their own thread while the restore waits over frames.
    std::filesystem::remove(home.home.path() + "/Music/tone4.wav");
    testing_support::makeWav(home.home.path() + "/Music/arrived.wav", 2.0, 330.0);

    home.make();
    home.session->engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
    double clock = 5000.0;
    home.session->setClock([&clock] { return clock; });
    home.initialize();
    home.session->reportAvailableDiskSpace(100000);
    const auto inLibrary = [&home](const char* title) {
        for (const zo::kesk::AssetItem* item : home.session->assetMgr().database()->assets())
            if (item != nullptr && item->m_properties.m_title.toStdString() == title)
                return true;
        return false;
    };
    ASSERT_TRUE(inLibrary("tone4"));
    // Frames until the scan's merge, then a session save, the periodic
    // save, and a second's worth more.
    Worst frames;
    int restoredAt = -1;
    int mergedAt = -1;
    int frame = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (; mergedAt < 0 || frame < mergedAt + 120; ++frame) {
        if (mergedAt < 0 && std::chrono::steady_clock::now() > end)
            break;
        clock += frame == mergedAt + 30 ? zo::kesk::Autosave::kAutosaveSeconds : kFrameSeconds;
        const double before = zo::vekit::ThreadCpuClock::now();
        if (frame == 2)
            home.session->start();
        if (frame == mergedAt + 10)
            home.session->sessionFile().saveSession();
        home.update();
        frames.take(zo::vekit::ThreadCpuClock::now() - before, frame);
        if (frame >= 2 && restoredAt < 0 && !home.session->sessionRestore().isRestorePending())
            restoredAt = frame;
        if (restoredAt >= 0 && mergedAt < 0 && !inLibrary("tone4")) {
            mergedAt = frame;
            EXPECT_FALSE(home.messagesOf(kUIMsgLibraryReady).empty()) << "the lists that showed it are made again";
        }
    }
    std::printf("worst frame CPU of the restoring start: %.4f s (frame %d; restored at frame %d, merged at %d)\n",
        frames.seconds, frames.frame, restoredAt, mergedAt);
    ASSERT_GE(restoredAt, 0) << "the session was never restored";
    ASSERT_GE(mergedAt, 0) << "the scan was never merged";
    EXPECT_TRUE(inLibrary("arrived"));
    ASSERT_NE(home.deckAt(0), nullptr);
    ASSERT_NE(home.deckAt(1), nullptr);
    EXPECT_EQ(home.deckAt(0)->getPlayer()->GetAssetResID(), home.idOf(onDeck[0]).toUInt64());
    EXPECT_EQ(home.deckAt(1)->getPlayer()->GetAssetResID(), home.idOf(onDeck[1]).toUInt64());
    EXPECT_LT(frames.seconds, kFrameCpuBound) << "frame " << frames.frame;
}

} // namespace
