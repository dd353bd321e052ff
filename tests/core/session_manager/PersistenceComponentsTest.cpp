#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/persistence/Autosave.h"
#include "core/session_manager/persistence/LifecycleHooks.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "support/FakePersistenceLinks.h"
#include "tests/support/session/FakeSessionServices.h"
#include "vekit/base/UIMessageType.h"

namespace {

using session_test::FakePersistenceLinks;
using testing_support::FakeSessionServices;
using zo::kesk::Autosave;
using zo::kesk::LifecycleHooks;
using zo::kesk::SessionFile;
using zo::kesk::SessionRestore;
namespace fs = std::filesystem;

// The persistence components on a fake session, as SessionMgr wires them.
struct PersistenceBench {
    PersistenceBench() { assets.initialize(session.folders()); }

    FakeSessionServices session { FakeSessionServices::Home::kScratch };
    FakePersistenceLinks links;
    zo::kesk::AssetMgr assets { nullptr };
    SessionFile file { session, assets, links };
    SessionRestore restore { session, assets, file, links };
    Autosave autosave { session, assets, file, links };
    LifecycleHooks lifecycle { session, assets, links };

    bool sessionFileExists() const { return fs::exists(file.sessionFilePath().c_str()); }
    void removeSessionFile() { fs::remove(file.sessionFilePath().c_str()); }
    // Moves the clock and runs the periodic save; whether it wrote the file.
    bool autosaveAt(double seconds)
    {
        removeSessionFile();
        session.clock = seconds;
        autosave.autosaveIfDue();
        return sessionFileExists();
    }
};

} // namespace

// Anything that still needs the output keeps it running in the background;
// the run counts as ended gracefully either way.
TEST(LifecycleHooksTest, TheBackgroundHibernatesOnlyWhenNothingNeedsTheOutput)
{
    struct Case {
        const char* name;
        bool playing;
        bool uploading;
        bool hibernates;
    } cases[] = {
        { "idle", false, false, true },
        { "a deck playing", true, false, false },
        { "an upload encoding or sending", false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistenceBench bench;
        bench.links.anyDeckPlaying = c.playing;
        bench.links.uploadBusy = c.uploading;
        bench.session.settings()->setInt("Graceful Shutdown", 0);
        bench.lifecycle.enterBackground();
        EXPECT_EQ(bench.lifecycle.isOutputHibernated(), c.hibernates);
        EXPECT_EQ(bench.session.settings()->getInt("Graceful Shutdown", -1), 1);
    }
}

// Resigning active exports the collection and holds the sync back until the
// program is active again, which brings the screens and the device up to date.
TEST(LifecycleHooksTest, ActivationHoldsTheSyncBackUntilActiveAgain)
{
    PersistenceBench bench;
    bench.lifecycle.onWillResignActive();
    EXPECT_TRUE(bench.lifecycle.isInactive());
    EXPECT_EQ(bench.links.count("exportCollectionIfChanged"), 1);

    bench.lifecycle.onDidBecomeActive();
    EXPECT_FALSE(bench.lifecycle.isInactive());
    EXPECT_EQ(bench.links.count("refreshHardware"), 1);
    const std::vector<uint32_t> posted = bench.session.postedIds();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), kUIMsgRecordingState), 1);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), kUIMsgDecksChanged), 2);
}

// The first-time sync starts at the restore only when the cloud is available
// and the last run did not end gracefully; the new run is then marked as not
// (yet) ended gracefully.
TEST(SessionRestoreTest, TheFirstTimeSyncStartsOnlyAfterAnUngracefulEnd)
{
    struct Case {
        const char* name;
        int syncState;
        int graceful; // -1: never stored
        bool starts;
    } cases[] = {
        { "killed, cloud available", 2, 0, true },
        { "ended gracefully", 2, 1, false },
        { "first run", 2, -1, false },
        { "killed, no cloud", 0, 0, false },
        { "killed, cloud checking", 1, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistenceBench bench;
        bench.links.syncState = c.syncState;
        if (c.graceful >= 0)
            bench.session.settings()->setInt("Graceful Shutdown", c.graceful);
        bench.restore.setRestorePending(true);
        bench.restore.restoreWhenLibraryReady();
        EXPECT_EQ(bench.links.count("startFirstTimeSync"), c.starts ? 1 : 0);
        EXPECT_EQ(bench.session.settings()->getInt("Graceful Shutdown", -1), 0);
        EXPECT_FALSE(bench.restore.isRestorePending());
    }
}

// Without a session file the restore gives two empty decks at the default
// tempo and opens the session file to the saves.
TEST(SessionRestoreTest, WithoutASessionFileTwoEmptyDecksAreRestored)
{
    PersistenceBench bench;
    bench.links.clock.SetBpm(97.0f);
    bench.session.mixSet().m_bpm = 97.0f;
    ASSERT_FALSE(bench.file.isSessionRestored());
    bench.restore.restoreSession();
    EXPECT_EQ(bench.links.loadedPositions, (std::vector<int> { 0, 1 }));
    EXPECT_FLOAT_EQ(bench.links.clock.GetBpm(), 120.0f);
    EXPECT_FLOAT_EQ(bench.session.mixSet().m_bpm, 120.0f);
    EXPECT_EQ(bench.links.count("keepSavedTempo"), 0) << "a first start adopts the first track's tempo";
    EXPECT_TRUE(bench.file.isSessionRestored());
    EXPECT_EQ(bench.links.count("recoverUnfinishedRecording"), 1);
}

// A deck whose track's file was renamed while the application was closed
// loads that track again: the scan's merge gave the track the new path's id,
// and the saved deck names the old one.
TEST(SessionRestoreTest, ADeckWhoseTrackWasRenamedWhileClosedLoadsItAgain)
{
    PersistenceBench bench;
    constexpr uint64_t kOldID = 0xA1;
    constexpr uint64_t kNewID = 0xB2;
    const zo::kesk::FileContentKey key { 123456, 0xC0FFEE };
    zo::kesk::FileDigest digest;
    digest.bytes[0] = 0x42;
    const auto song = [&](uint64_t id) {
        auto* p = new zo::kesk::AssetProperties(true);
        p->m_persistentID = id;
        p->m_title = zo::vekit::String("Renamed");
        p->setDurationMs(180000);
        p->setContentKey(key);
        p->setFileDigest(digest);
        return p;
    };
    zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> first;
    first.add(song(kOldID));
    bench.assets.mergeLibraryScan(first);
    zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> renamed;
    renamed.add(song(kNewID));
    bench.assets.mergeLibraryScan(renamed);
    zo::kesk::AssetProperties track(true);
    ASSERT_TRUE(bench.assets.findAsset(kNewID, track, kResTypeLocal));

    zo::vekit::SimplePtrArray<zo::kesk::Snapshot*> snapshots;
    auto* deck = new zo::kesk::Snapshot();
    zo::kesk::SnapshotDeckState state;
    state.deckPosition = 0;
    deck->setDeckState(state);
    zo::kesk::ClipData clip;
    clip.asset = AssetResID(1, kResTypeLocal);
    clip.uid = kOldID;
    deck->addClip(clip);
    snapshots.add(deck);
    ASSERT_TRUE(zo::kesk::writeSetFile(bench.file.sessionFilePath(), bench.session.mixSet(), snapshots));

    bench.restore.restoreSession();
    ASSERT_FALSE(bench.links.loadedPositions.empty());
    EXPECT_EQ(bench.links.loadedPositions.front(), 0);
    EXPECT_EQ(bench.links.loadedTracks.front(), track.m_resID);
}

// The periodic save writes only after the restore, at most once a period and
// only what changed; a clock set back does not stop it, and a library not
// yet ready is never saved over.
TEST(AutosaveTest, TheSessionFileIsWrittenOncePerPeriodWhenItChanged)
{
    PersistenceBench bench;
    EXPECT_FALSE(bench.autosaveAt(1000.0)) << "nothing before the restore";
    bench.file.setSessionRestored(true);
    EXPECT_TRUE(bench.autosaveAt(1000.0));
    bench.session.mixSet().m_bpm = 128.0f;
    EXPECT_FALSE(bench.autosaveAt(1000.0 + Autosave::kAutosaveSeconds - 1.0)) << "not before the period";
    EXPECT_TRUE(bench.autosaveAt(1000.0 + Autosave::kAutosaveSeconds));
    EXPECT_FALSE(bench.autosaveAt(1000.0 + 2 * Autosave::kAutosaveSeconds)) << "unchanged";
    bench.session.mixSet().m_bpm = 126.0f;
    EXPECT_TRUE(bench.autosaveAt(500.0)) << "a clock set back";

    bench.links.libraryReady = false;
    bench.session.mixSet().m_bpm = 100.0f;
    EXPECT_FALSE(bench.autosaveAt(1000.0 + 5 * Autosave::kAutosaveSeconds));
}
