#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/ThreadCpuClock.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
using library_test::ScratchHome;
using library_test::str;
using zo::vekit::String;

AssetItem* track(uint64_t persistentID, const char* title = "", uint32_t durationMs = 0)
{
    auto* item = new AssetItem(true);
    item->m_properties.m_persistentID = persistentID;
    item->m_properties.m_title = String(title);
    item->m_properties.setDurationMs(durationMs);
    return item;
}

TEST(AssetDatabaseLocal, ReusesFreedIndicesLastFirst)
{
    AssetDatabaseLocal db;
    AssetProperties out(false);
    EXPECT_FALSE(db.getAssetProperties(0, out));
    EXPECT_EQ(db.addAsset(track(1)), 1);
    for (uint64_t id = 2; id <= 8; ++id) {
        db.addAsset(track(id));
    }
    db.removeAsset(3);
    db.removeAsset(7);
    db.removeAsset(0);
    db.removeAsset(99);
    db.removeAsset(3);
    EXPECT_EQ(db.freeIndices().size(), 2u);
    EXPECT_EQ(db.addAsset(track(20)), 7);
    EXPECT_EQ(db.addAsset(track(21)), 3);
    EXPECT_EQ(db.addAsset(track(22)), 9);
    int32_t index = -1;
    EXPECT_TRUE(db.getIndexByGuid(String(""), index));
    EXPECT_EQ(index, 0) << "the placeholder, which names no asset";
}

TEST(AssetDatabaseLocal, PersistentIDMapKeepsTheFirstAndRekeys)
{
    AssetDatabaseLocal db;
    const int32_t first = db.addAsset(track(42, "first"));
    const int32_t second = db.addAsset(track(42, "second"));
    AssetProperties out(false);
    ASSERT_TRUE(db.findAssetByPersistentID(42, out));
    EXPECT_EQ(out.m_title, String("first"));
    db.removeAsset(first);
    EXPECT_FALSE(db.findAssetByPersistentID(42, out));
    ASSERT_TRUE(db.getAssetProperties(second, out));
    EXPECT_TRUE(db.updateAssetProperties(out, true));
    ASSERT_TRUE(db.findAssetByPersistentID(42, out));
    EXPECT_EQ(out.m_title, String("second"));

    // Re-keying onto an id another asset holds keeps that asset's mapping.
    const int32_t third = db.addAsset(track(50, "third"));
    db.getAssetProperties(third, out);
    out.m_persistentID = 42;
    db.updateAssetProperties(out, true);
    EXPECT_FALSE(db.findAssetByPersistentID(50, out));
    ASSERT_TRUE(db.findAssetByPersistentID(42, out));
    EXPECT_EQ(out.m_title, String("second"));
}

TEST(AssetDatabaseLocal, MatchesTracksByTagsAndNearDuration)
{
    AssetDatabaseLocal db;
    db.addAsset(track(1, "Song", 100000));
    auto* recording = track(2, "Rec", 50000);
    recording->m_historySessionUID = std::make_unique<zo::vekit::Guid>(String("x"));
    db.addAsset(recording);
    auto* missing = new AssetItem(false);
    missing->m_properties.m_title = String("Gone");
    db.addAsset(missing);

    AssetProperties probe(true);
    AssetProperties out(false);
    probe.m_title = String("Song");
    probe.setDurationMs(100002);
    EXPECT_TRUE(db.findMatchingAsset(probe, out));
    probe.setDurationMs(100003);
    EXPECT_FALSE(db.findMatchingAsset(probe, out));
    probe.m_title = String("Rec");
    probe.setDurationMs(50000);
    EXPECT_FALSE(db.findMatchingAsset(probe, out));
    AssetProperties gone(false);
    gone.m_title = String("Gone");
    EXPECT_FALSE(db.findMatchingAsset(gone, out));
}

// The UUID and title lookups are hashed: they must follow every change the
// database makes, and forget what it removed.
TEST(AssetDatabaseLocal, LookupsFollowRecordChanges)
{
    AssetDatabaseLocal db;
    const int32_t index = db.addAsset(track(1, "Old", 100000));
    AssetProperties record(false);
    ASSERT_TRUE(db.getAssetProperties(index, record));
    const boost::uuids::uuid first = sharedUUIDGenerator();
    const boost::uuids::uuid second = sharedUUIDGenerator();
    record.setZoUIDBytes(first);
    ASSERT_TRUE(db.updateAssetProperties(record, false));

    AssetProperties out(false);
    AssetProperties probe(true);
    probe.m_title = String("Old");
    probe.setDurationMs(100000);
    EXPECT_TRUE(db.findAssetByUUID(first, out));
    EXPECT_TRUE(db.findMatchingAsset(probe, out));

    record.setZoUIDBytes(second);
    record.m_title = String("New");
    ASSERT_TRUE(db.updateAssetProperties(record, false));
    EXPECT_FALSE(db.findAssetByUUID(first, out));
    EXPECT_TRUE(db.findAssetByUUID(second, out));
    EXPECT_EQ(out.m_resID.resid, index);
    EXPECT_FALSE(db.findMatchingAsset(probe, out));
    probe.m_title = String("New");
    EXPECT_TRUE(db.findMatchingAsset(probe, out));

    AssetProperties tags(true);
    tags.m_title = String("Tagged");
    tags.setDurationMs(100000);
    db.copyMediaLibraryTags(index, tags);
    EXPECT_FALSE(db.findMatchingAsset(probe, out));
    probe.m_title = String("Tagged");
    EXPECT_TRUE(db.findMatchingAsset(probe, out));

    db.removeAsset(index);
    EXPECT_FALSE(db.findAssetByUUID(second, out));
    EXPECT_FALSE(db.findMatchingAsset(probe, out));
    EXPECT_FALSE(db.findAssetByUUID(boost::uuids::uuid {}, out));
}

TEST(AssetDatabaseLocal, ShiftsGridCuesByTheFoldedAmount)
{
    AssetDatabaseLocal db;
    auto* item = track(1, "Song", 300000);
    TrackAnalysisInfo info;
    info.setAutoBPM(120.0f); // a bar lasts 2 s = 20,000,000 units
    item->m_properties.setAnalysisInfo(info, false);
    CuePoint grid;
    grid.m_type = kCuePointGrid;
    CuePoint cue;
    cue.m_position = 5;
    item->m_properties.addCuePoint(grid, false);
    item->m_properties.addCuePoint(cue, false);
    const int32_t index = db.addAsset(item);
    db.shiftGridCuePoints(index, 5000000, 0); // a quarter bar back
    AssetProperties out(false);
    db.getAssetProperties(index, out);
    ASSERT_EQ(out.getCuePointCount(), 2u);
    EXPECT_EQ(out.getCuePoint(0).m_position, 5);
    EXPECT_EQ(out.getCuePoint(1).m_type, static_cast<uint32_t>(kCuePointGrid));
    EXPECT_EQ(out.getCuePoint(1).m_position, 15000000);
    EXPECT_EQ(out.getCuePoint(1).m_id, grid.m_id);
    EXPECT_NE(out.getModificationTime(), minDateTime());

    // A whole bar keeps the position.
    db.shiftGridCuePoints(index, 0, 20000000);
    db.getAssetProperties(index, out);
    EXPECT_EQ(out.getCuePoint(1).m_position, 15000000);
}

TEST(AssetDatabaseLocal, RemovalDropsPlaylistEntriesAndDetachesTheOthers)
{
    ScratchHome home;
    AssetDatabaseLocal db;
    db.initialize(home.folders);
    const int32_t index = db.addAsset(track(77, "Song"));
    const int32_t other = db.addAsset(track(78, "Other"));
    AssetItem* asset = db.assetAt(index);
    auto playlist = db.createPlaylist(String("Mix"), { index, other }, 0);
    auto history = std::make_shared<PlaylistData>();
    history->addTrack(asset, false);
    db.getHistoryPlaylists().push_back(history);
    db.getCurrentSession()->addTrack(asset, false);
    db.getNowPlaying()->addTrack(asset, false);

    db.removeAsset(index);
    ASSERT_EQ(playlist->m_items.size(), 1u);
    EXPECT_EQ(playlist->m_items[0]->getPersistentID(), 78u);
    for (const auto& node : { history, db.getCurrentSession(), db.getNowPlaying() }) {
        ASSERT_EQ(node->m_items.size(), 1u);
        EXPECT_EQ(node->m_items[0]->getAsset(), nullptr);
        EXPECT_EQ(node->m_items[0]->getPersistentID(), 77u);
        EXPECT_EQ(node->m_items[0]->m_title, String("Song"));
    }
}

TEST(AssetDatabaseLocal, FindsTheLatestRecordingOfASessionIgnoringCase)
{
    AssetDatabaseLocal db;
    auto recording = [](const char* uid, const char* time) {
        auto* item = track(0);
        item->m_historySessionUID = std::make_unique<zo::vekit::Guid>(String(uid));
        item->m_properties.setModificationTime(boost::posix_time::time_from_string(time));
        return item;
    };
    db.addAsset(recording("abc-DEF", "2017-01-01 00:00:00"));
    const int32_t later = db.addAsset(recording("ABC-def", "2018-01-01 00:00:00"));
    db.addAsset(recording("abc-def", "2018-01-01 00:00:00"));
    int32_t index = 0;
    ASSERT_TRUE(db.findRecordingBySessionUID(zo::vekit::Guid(String("AbC-dEf")), index));
    EXPECT_EQ(index, later);
    EXPECT_FALSE(db.findRecordingBySessionUID(zo::vekit::Guid(), index));
}

TEST(AssetDatabaseLocal, MergesScannedFilesByName)
{
    AssetDatabaseLocal db;
    auto* known = track(1);
    known->m_filename = String("b.mp3");
    db.addAsset(known);
    std::vector<AssetItem*> scanned;
    for (const char* name : { "c.mp3", "b.mp3", "a.mp3", "c.mp3" }) {
        scanned.push_back(track(0));
        scanned.back()->m_filename = String(name);
    }
    db.mergeScannedAssets(scanned);
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned[0]->m_filename, String("b.mp3"));
    delete scanned[0];
    EXPECT_EQ(db.assetCount(), 5u); // placeholder, b, a, c, c
}

TEST(AssetDatabaseLocal, SaveWritesCatalogPlaylistsAndDeletions)
{
    ScratchHome home;
    {
        AssetDatabaseLocal db;
        db.initialize(home.folders);
        db.save();
        std::vector<AssetItem*> items;
        EXPECT_FALSE(readAssetListFile(home.folders->getCatalogPath(), String(""), String(""), items));
        EXPECT_NE(readAll(home.folders->getCatalogPath().c_str()).find("<assetlist />"), std::string::npos);
        zo::vekit::SimplePtrArray<String*> files;
        zo::vekit::listFiles(home.folders->getPlaylistsPath(), files);
        EXPECT_EQ(files.count(), 0u) << "no file for the root folder";

        auto* song = track(5, "Song");
        song->m_filename = String("song.mp3");
        const int32_t index = db.addAsset(song);
        auto mix = db.createPlaylist(String("Mix"), { index }, 0);
        auto gone = db.createPlaylist(String("Gone"), {}, 0);
        db.deletePlaylist(gone->m_id);
        zo::vekit::removeFile(db.playlistFilePath(*mix));
        db.save();
        EXPECT_TRUE(zo::vekit::fileExists(db.playlistFilePath(*mix)));
        EXPECT_TRUE(zo::vekit::fileExists(home.folders->getDeletedPlaylistsPath()));
    }
    AssetDatabaseLocal reloaded;
    reloaded.initialize(home.folders);
    EXPECT_EQ(reloaded.deletionTracker().records().size(), 1u);
    ASSERT_TRUE(reloaded.loadAssetList());
    ASSERT_EQ(reloaded.assetCount(), 2u);
    AssetProperties out(false);
    ASSERT_TRUE(reloaded.getAssetProperties(1, out));
    EXPECT_EQ(out.m_title, String("Song"));
    EXPECT_EQ(out.getFilePath(), zo::vekit::joinPath(home.folders->getDataRoot(), String("song.mp3")));
}

} // namespace

namespace {

// A catalog whose read was begun but not yet entered is waited for by a
// save, which so writes the tracks read, not an empty catalog.
TEST(AssetDatabaseLocal, ASaveWaitsForTheCatalogReadBegun)
{
    ScratchHome home;
    {
        AssetDatabaseLocal db;
        db.initialize(home.folders);
        db.addAsset(track(5, "Song"));
        db.addAsset(track(6, "Other"));
        db.save();
    }
    for (const bool periodic : { false, true }) {
        SCOPED_TRACE(periodic ? "periodic save" : "save");
        AssetDatabaseLocal db;
        db.initialize(home.folders);
        db.beginLoadingAssetList();
        EXPECT_TRUE(db.isLoadingAssetList());
        if (periodic) {
            db.saveChangedFiles();
            db.finishCatalogWrite();
        } else {
            db.save();
        }
        EXPECT_FALSE(db.isLoadingAssetList());
        EXPECT_EQ(db.assetCount(), 3u);
        // The owner's load that follows is the read the save entered.
        EXPECT_TRUE(db.loadAssetList());
        EXPECT_EQ(db.assetCount(), 3u);
        std::vector<AssetItem*> items;
        ASSERT_TRUE(readAssetListFile(home.folders->getCatalogPath(), String(""), String(""), items));
        EXPECT_EQ(items.size(), 2u);
        for (AssetItem* item : items) {
            delete item;
        }
    }
}

} // namespace

namespace {

// The periodic save builds the catalog's text a few milliseconds at a time
// between frames and writes it on a thread of its own: a track added or
// removed meanwhile is neither lost nor written twice (the text starts
// again), and the file holds the same bytes as a whole save writes.
TEST(AssetDatabaseLocal, ThePeriodicSaveInStepsLosesNoTrackAddedOrRemovedMeanwhile)
{
    ScratchHome home;
    AssetDatabaseLocal db;
    db.initialize(home.folders);
    constexpr uint64_t kTracks = 5000;
    for (uint64_t id = 1; id <= kTracks; ++id) {
        db.addAsset(track(id, "Song", 1000));
    }
    ASSERT_TRUE(db.saveChangedFiles());
    ASSERT_TRUE(db.stepCatalogSave()) << "a large catalog takes more than one step";
    db.removeAsset(2);
    db.addAsset(track(90001, "Late"));
    db.finishCatalogWrite();
    EXPECT_FALSE(db.stepCatalogSave()) << "nothing under way";

    const std::string stepped = readAll(home.folders->getCatalogPath().c_str());
    std::vector<AssetItem*> items;
    ASSERT_TRUE(readAssetListFile(home.folders->getCatalogPath(), String(""), String(""), items));
    std::set<uint64_t> ids;
    for (AssetItem* item : items) {
        ids.insert(item->m_properties.m_persistentID);
        delete item;
    }
    EXPECT_EQ(items.size(), kTracks) << "none doubled";
    EXPECT_EQ(ids.size(), kTracks);
    EXPECT_EQ(ids.count(2), 0u);
    EXPECT_EQ(ids.count(90001), 1u);

    db.save();
    EXPECT_TRUE(readAll(home.folders->getCatalogPath().c_str()) == stepped) << "the whole save wrote other bytes";
}

} // namespace

namespace {

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A whole save (the quit's) of a large library built the catalog's text on
// the calling thread, the main one: a tenth of a second and more of its CPU
// for 20,000 tracks (5,000 here, under the sanitizers). The text is built on a thread of its own now, while
// the caller waits, and the file holds the same bytes.
TEST(AssetDatabaseLocal, AWholeSaveBuildsALargeCatalogOffTheCallingThread)
{
    ScratchHome home;
    AssetDatabaseLocal db;
    db.initialize(home.folders);
    for (uint64_t id = 1; id <= 5000; ++id) {
        db.addAsset(track(id, "Song", 1000));
    }
    const double threadBefore = zo::vekit::ThreadCpuClock::now();
    const double processBefore = processCpuSeconds();
    db.save();
    const double thread = zo::vekit::ThreadCpuClock::now() - threadBefore;
    const double process = processCpuSeconds() - processBefore;
    EXPECT_LT(thread, 0.25 * process) << "the calling thread's CPU " << thread << " s of the save's " << process
                                      << " s";

    std::vector<AssetItem*> items;
    ASSERT_TRUE(readAssetListFile(home.folders->getCatalogPath(), String(""), String(""), items));
    EXPECT_EQ(items.size(), 5000u);
    for (AssetItem* item : items) {
        delete item;
    }
}

} // namespace
