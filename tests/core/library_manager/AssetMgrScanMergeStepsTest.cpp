#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/WaitUntil.h"
#include "tests/support/library_manager/AssetMgrTestSupport.h"

// Its own namespace: the folder's tests build as one unit.
namespace zo::kesk::scan_merge_steps {
namespace {

using asset_mgr_test::ManagerWithFakeStore;
using asset_mgr_test::ScratchHome;
using zo::vekit::String;

// A library of some thousands of tracks, as a merge in steps must cover:
// track i of kLibraryTracks is seen at its path with new tags, gone (i % 10
// == 3), moved to another path (i % 10 == 7, a new id for the same file),
// written over with other audio (i % 10 == 5) or swapped with the next one
// (i % 10 == 1 and 2, each file holding the other's audio);
// the scan also finds new files and the tracks an earlier scan kept aside.
constexpr int kLibraryTracks = 3000;
constexpr int kNewFiles = 300;
constexpr int kKeptTracks = 20;

uint64_t libraryID(int i)
{
    return 0x100000 + static_cast<uint64_t>(i);
}
uint64_t movedID(int i)
{
    return 0x500000 + static_cast<uint64_t>(i);
}
uint64_t newFileID(int i)
{
    return 0x900000 + static_cast<uint64_t>(i);
}
uint64_t keptID(int i)
{
    return 0xA00000 + static_cast<uint64_t>(i);
}
bool isGone(int i)
{
    return i % 10 == 3;
}
bool isMoved(int i)
{
    return i % 10 == 7;
}
// The content the scan finds at track i's path.
uint64_t contentAt(int i)
{
    if (i % 10 == 5)
        return 0xF00000 + static_cast<uint64_t>(i);
    if (i % 10 == 1 && i + 1 < kLibraryTracks)
        return libraryID(i + 1);
    if (i % 10 == 2)
        return libraryID(i - 1);
    return libraryID(i);
}

FileContentKey contentOf(uint64_t id)
{
    return { 4000000 + id, 0xC0FFEE0000 + id };
}

FileDigest digestOf(uint64_t id)
{
    FileDigest digest;
    for (size_t byte = 0; byte < 8; ++byte)
        digest.bytes[byte] = static_cast<uint8_t>(id >> (8 * byte));
    digest.bytes[8] = 0xD1;
    return digest;
}

std::string text(const char* format, int i)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, i);
    return buffer;
}

// A prepared track: its file's key and digest, a hot cue and its tempo.
AssetItem* preparedTrack(uint64_t id, const std::string& title)
{
    AssetItem* item = asset_mgr_test::makeTrack({ title.c_str(), "Artist", "", 124.0f, id, 1 });
    item->m_properties.setContentKey(contentOf(id));
    item->m_properties.setFileDigest(digestOf(id));
    CuePoint cue;
    cue.m_hotCueIndex = 1;
    cue.m_position = 10000000LL * static_cast<int64_t>(id % 100 + 1); // whole seconds
    item->m_properties.addCuePoint(cue, false);
    return item;
}

// The scan's record of a file of that content, under its tags.
AssetProperties* scannedFile(uint64_t id, uint64_t contentID, const std::string& title)
{
    auto* song = new AssetProperties(true);
    song->m_persistentID = id;
    song->m_title = String(title.c_str());
    song->m_artist = String("Artist");
    song->setTrackNumber(1);
    song->setDurationMs(180000);
    song->setContentKey(contentOf(contentID));
    song->setFileDigest(digestOf(contentID));
    return song;
}

// The manager started in home with the library above; the kept tracks were
// kept aside by an earlier scan.
void startPreparedLibrary(ManagerWithFakeStore& mgr, const ScratchHome& home)
{
    mgr.initialize(home.folders);
    for (int i = 0; i < kKeptTracks; ++i)
        mgr.database()->addAsset(preparedTrack(keptID(i), text("Kept %d", i)));
    zo::vekit::SimplePtrArray<AssetProperties*> earlier;
    earlier.add(scannedFile(0x99, 0x99, "Unrelated"));
    mgr.mergeLibraryScan(earlier);
    mgr.finishRemovingUnseenTracks();
    for (int i = 0; i < kLibraryTracks; ++i)
        mgr.database()->addAsset(preparedTrack(libraryID(i), text("Song %d", i)));
}

zo::vekit::SimplePtrArray<AssetProperties*> theScan()
{
    zo::vekit::SimplePtrArray<AssetProperties*> scan;
    for (int i = 0; i < kLibraryTracks; ++i) {
        if (isGone(i))
            continue;
        scan.add(scannedFile(isMoved(i) ? movedID(i) : libraryID(i), contentAt(i), text("Song %d scanned", i)));
    }
    for (int i = 0; i < kNewFiles; ++i)
        scan.add(scannedFile(newFileID(i), newFileID(i), text("New %d scanned", i)));
    for (int i = 0; i < kKeptTracks; ++i)
        scan.add(scannedFile(keptID(i), keptID(i), text("Kept %d scanned", i)));
    return scan;
}

// Every track of the library and every track kept aside, a line each.
std::vector<std::string> describe(const AssetMgr& mgr, const ScratchHome& home)
{
    std::vector<std::string> lines;
    for (const AssetItem* item : mgr.database()->assets()) {
        const AssetProperties& p = item->m_properties;
        if (p.m_persistentID == 0)
            continue;
        lines.push_back(std::to_string(p.m_persistentID) + " " + p.m_title.toStdString() + " cues "
            + std::to_string(p.getCuePointCount())
            + (p.getCuePointCount() > 0 ? " at " + std::to_string(p.getCuePoint(0).m_position) : std::string())
            + " bpm " + std::to_string(p.getAnalysisInfo().getAutoBPM()) + " key "
            + std::to_string(p.getContentKey().hash));
    }
    const std::string folder
        = std::string(home.folders->getPrivatePath().c_str()) + "/" + AssetMgr::kRemovedTracksFolder;
    for (const auto& [id, file] : RemovedTracks(String(folder.c_str())).knownFiles())
        lines.push_back("kept aside " + std::to_string(id));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// How far the merge has come: the files with the scan's tags, and the gone
// tracks out of the library.
int progress(const AssetMgr& mgr)
{
    int done = 0;
    for (const AssetItem* item : mgr.database()->assets())
        done += item->m_properties.m_title.toStdString().find("scanned") != std::string::npos ? 1 : 0;
    for (int i = 0; i < kLibraryTracks; ++i) {
        int32_t index = 0;
        done += isGone(i) && !mgr.database()->getIndexByPersistentID(libraryID(i), index) ? 1 : 0;
    }
    return done;
}

// A step's clock moves a millisecond at each read, as if every few tracks
// took that long: no step ends by the time a loaded machine happens to take.
void giveSlowStepClock(AssetMgr& mgr)
{
    mgr.setStepClock([now = std::chrono::steady_clock::time_point()]() mutable {
        now += std::chrono::milliseconds(1);
        return now;
    });
}

// The library as a merge in one step leaves it, its removed tracks out.
std::vector<std::string> mergedInOneStep(bool reloaded)
{
    ScratchHome home;
    std::vector<std::string> merged;
    {
        ManagerWithFakeStore mgr;
        startPreparedLibrary(mgr, home);
        EXPECT_TRUE(mgr.mergeLibraryScan(theScan()));
        mgr.finishRemovingUnseenTracks();
        if (!reloaded)
            return describe(mgr, home);
        mgr.saveDatabases();
    }
    ManagerWithFakeStore mgr;
    mgr.initialize(home.folders);
    return describe(mgr, home);
}

// More than any step does on the slow clock, far less than the whole.
constexpr int kMostProgressPerStep = 200;

// The merge of a scan of a few thousand tracks, with tracks seen, gone,
// moved, new and given back, goes a bounded share at a time over many
// frames, as does the removal of the tracks it no longer saw, and leaves
// the library as a merge in one step does.
TEST(AssetMgrScanMergeSteps, ALargeMergeGoesABoundedShareAFrameAndGivesTheSameLibrary)
{
    ScratchHome home;
    ManagerWithFakeStore mgr;
    startPreparedLibrary(mgr, home);
    giveSlowStepClock(mgr);

    mgr.beginLibraryScanMerge(theScan());
    int frames = 0;
    int before = progress(mgr);
    std::optional<bool> added;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        added = mgr.continueLibraryScanMerge();
        ++frames;
        const int now = progress(mgr);
        EXPECT_LE(now - before, kMostProgressPerStep) << "frame " << frames;
        before = now;
        return added.has_value();
    }));
    EXPECT_TRUE(*added);
    EXPECT_GE(frames, 20);
    EXPECT_FALSE(mgr.isLibraryScanMergeUnderWay());

    int removalFrames = 0;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const bool underWay = mgr.stepChangedDatabasesSave();
        ++removalFrames;
        const int now = progress(mgr);
        EXPECT_LE(now - before, kMostProgressPerStep) << "removal frame " << removalFrames;
        before = now;
        return !underWay;
    }));
    EXPECT_TRUE(mgr.takeUnseenTracksRemoved());
    EXPECT_FALSE(mgr.takeUnseenTracksRemoved()) << "told once";

    const std::vector<std::string> stepped = describe(mgr, home);
    EXPECT_EQ(stepped, mergedInOneStep(false));
    // The outcome the cases above stand for.
    AssetProperties track(true);
    ASSERT_TRUE(mgr.findAsset(movedID(7), track, 1));
    EXPECT_EQ(track.getCuePointCount(), 1u) << "moved, with its cue";
    EXPECT_FALSE(mgr.findAsset(libraryID(3), track, 1)) << "gone";
    ASSERT_TRUE(mgr.findAsset(keptID(0), track, 1));
    EXPECT_EQ(track.m_title.toStdString(), "Kept 0 scanned");
    EXPECT_EQ(track.getCuePointCount(), 1u) << "given back with its cue";
    ASSERT_TRUE(mgr.findAsset(libraryID(5), track, 1));
    EXPECT_EQ(track.getCuePointCount(), 0u) << "written over: analysed again";
    ASSERT_TRUE(mgr.findAsset(libraryID(1), track, 1));
    ASSERT_EQ(track.getCuePointCount(), 1u) << "swapped: the other's audio, with its cue";
    const std::unique_ptr<AssetItem> other(preparedTrack(libraryID(2), ""));
    EXPECT_EQ(track.getCuePoint(0).m_position, other->m_properties.getCuePoint(0).m_position);
}

// A quit (its save) at any point of the steps loses nothing: the library
// read at the next start is the one a merge in one step saves. So does a
// kill after a periodic save wrote the catalog as the steps left it, once
// the next start's scan is merged.
TEST(AssetMgrScanMergeSteps, AQuitOrAKillInTheMiddleOfTheStepsLosesNothing)
{
    const std::vector<std::string> expected = mergedInOneStep(true);
    struct Case {
        const char* when;
        // Frames of the merge before the quit; -1: all of them, then one
        // frame of the removal of the tracks it no longer saw.
        int mergeFrames;
        bool killed;
    };
    const Case cases[] = {
        { "quit after the merge's first step", 1, false },
        { "quit a third of the way through the merge", 25, false },
        { "quit while the gone tracks leave", -1, false },
        { "killed among the tracks seen at their path, the catalog written", 10, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        ScratchHome home;
        {
            ManagerWithFakeStore mgr;
            startPreparedLibrary(mgr, home);
            giveSlowStepClock(mgr);
            mgr.beginLibraryScanMerge(theScan());
            for (int frame = 0; frame < c.mergeFrames; ++frame)
                ASSERT_FALSE(mgr.continueLibraryScanMerge().has_value()) << "merged before the quit";
            if (c.mergeFrames < 0) {
                ASSERT_TRUE(testing_support::waitUntil([&] { return mgr.continueLibraryScanMerge().has_value(); }));
                const int gone = kLibraryTracks / 10;
                const int tracksBefore = static_cast<int>(mgr.database()->assets().count());
                ASSERT_TRUE(testing_support::waitUntil([&] {
                    mgr.stepChangedDatabasesSave();
                    return static_cast<int>(mgr.database()->assets().count()) < tracksBefore;
                }));
                ASSERT_GT(static_cast<int>(mgr.database()->assets().count()), tracksBefore - gone)
                    << "all gone in one frame";
            }
            if (c.killed) {
                // The periodic save writes the catalog as the steps left it;
                // the program then ends without a save.
                ASSERT_TRUE(mgr.saveChangedDatabases());
                mgr.database()->finishCatalogWrite();
            } else {
                mgr.saveDatabases();
                if (c.mergeFrames >= 0) {
                    EXPECT_EQ(mgr.continueLibraryScanMerge(), std::optional<bool>(true)) << "its answer still given";
                }
            }
        }
        if (c.killed) {
            // The next start: its scan finds the same files.
            ManagerWithFakeStore mgr;
            mgr.initialize(home.folders);
            const int written = progress(mgr);
            EXPECT_GT(written, 0) << "the catalog holds part of the steps' work";
            EXPECT_LT(written, kLibraryTracks / 2) << "and not all of it";
            mgr.mergeLibraryScan(theScan());
            mgr.saveDatabases();
        }
        ManagerWithFakeStore mgr;
        mgr.initialize(home.folders);
        EXPECT_EQ(describe(mgr, home), expected);
    }
}

} // namespace
} // namespace zo::kesk::scan_merge_steps
