/*
 * Checks AssetMgr on a library in a scratch home folder: start-up, lookups by resource type, the
 * merge of a library scan, history, genres, playlist folders and saving. Files a test needs at
 * start-up are written before initialize, which reads them; tracks added later go straight into
 * the database. An AssetResID pairs an index with a type, and the type decides whether the local
 * database or the SoundCloud store answers. Most tests put a fake in that store's place and count
 * the calls to it, while two run AssetMgr with a SoundCloudWeb client and a catalog on disk.
 * Results are read back through the manager, its database, its cache or the files left in the
 * folder.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "core/library/database/AssetDatabaseLite.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/SoundCloudAssetManager.h"
#include "core/online/SoundCloudWeb.h"
#include "tests/support/LogCapture.h"
#include "tests/support/library_manager/AssetMgrTestSupport.h"

namespace zo::kesk {
namespace {

using asset_mgr_test::FakeStore;
using asset_mgr_test::ManagerWithFakeStore;
using asset_mgr_test::ScratchHome;
using asset_mgr_test::ToggleScope;
using asset_mgr_test::TrackSpec;
using zo::vekit::String;

// A manager already started on its own folder. The folder is declared before the manager, so it is
// destroyed after it and the manager's paths stay valid to the end.
struct Started {
    ScratchHome home;
    ManagerWithFakeStore mgr;

    explicit Started(const std::vector<TrackSpec>& catalog = {})
    {
        // The catalog must be on disk before initialize, which reads it and numbers its tracks
        // from 1.
        asset_mgr_test::writeCatalog(home, catalog);
        mgr.initialize(home.folders);
    }

    // The title of the local track at that index (type 1), or an empty string when the manager
    // finds none, so a failed lookup shows up as a title mismatch.
    std::string title(int32_t index)
    {
        AssetProperties p(false);
        return mgr.getAssetProperties(AssetResID(index, 1), p) ? p.m_title.toStdString() : "";
    }
};

TEST(AssetMgr, StartUpNumbersTheCatalogInFileOrderAndScansDocumentsOnlyWithItsToggle)
{
    for (const bool importDocuments : { false, true }) {
        ScratchHome home;
        asset_mgr_test::writeCatalog(
            home, { { "First", "", "", 120, 11 }, { "Second", "", "", 0, 12 }, { "Third", "", "", 0, 13 } });
        // Not in the catalog: only a scan of the documents folder can turn this file into a track.
        home.scratch.write("Documents/Dropped.mp3", "bytes");
        // Three decoded tracks, and a plot whose audio is gone.
        for (const char* key : { "00000000000000A1", "00000000000000A2", "00000000000000A3" }) {
            home.scratch.write(std::string("Library/Caches/SongData/") + key + ".wav", "RIFF");
            home.scratch.write(std::string("Library/Caches/SongData/") + key + ".plot", "plot");
        }
        // A plot with no .wav of the same key, which the start-up purge has to delete.
        home.scratch.write("Library/Caches/SongData/00000000000000B0.plot", "plot");
        auto session = std::make_shared<PlaylistData>();
        session->setName(String("Saturday"), false);
        session->m_globalTimeSecs = 1700000000;
        // Saved before the manager starts, so that initialize finds a past session and hasHistory
        // answers true without any track played.
        savePlaylistFile(String(home.folders->getHistoryPath().toStdString() + "/session1.xml"), session);

        // The toggle has to be set before initialize, since the documents are scanned during
        // start-up.
        ToggleScope toggles({ { kFeatureImportSongsFromDocuments, importDocuments } });
        ManagerWithFakeStore mgr;
        mgr.initialize(home.folders);

        AssetProperties p(false);
        // The ids were written as 11, 12 and 13 in file order, so index 2, for example, must hold
        // id 12.
        for (int32_t index = 1; index <= 3; ++index) {
            ASSERT_TRUE(mgr.getAssetProperties(AssetResID(index, 1), p));
            EXPECT_EQ(p.m_persistentID, uint64_t(10 + index));
        }
        // Index 4 is the first one after the three catalog tracks; it exists only when the dropped
        // file was imported.
        EXPECT_EQ(mgr.getAssetProperties(AssetResID(4, 1), p), importDocuments) << importDocuments;
        EXPECT_NE(mgr.store, nullptr);
        EXPECT_EQ(mgr.cache().entries().count(), 2u); // the purge keeps two
        EXPECT_FALSE(std::filesystem::exists(home.scratch / "Library/Caches/SongData/00000000000000B0.plot"));
        EXPECT_TRUE(mgr.hasHistory());
        // Zero right after initialize: no history reload is left waiting for a later call.
        EXPECT_EQ(mgr.m_historyReloadPending, 0);
        EXPECT_EQ(mgr.listExists(1), 0);
    }
}

TEST(AssetMgr, StartUpLoadsTheSoundCloudStoreAndHandsItsIndicesToTheClient)
{
    ScratchHome home;
    {
        // The block ends the writer's life before the manager opens the same catalog; save puts
        // the three tracks on disk.
        AssetDatabaseLite lite;
        lite.load(home.folders->getSoundCloudCatalogPath(), kResTypeSoundCloudTrack);
        for (const char* guid : { "301", "302", "303" }) {
            AssetProperties track(true);
            track.m_guid = String(guid);
            lite.storeByGuid(track);
        }
        lite.save();
    }
    // Declared before both managers that get its address, so it outlives them.
    SoundCloudWeb client;
    AssetMgr mgr(&client);
    mgr.initialize(home.folders);
    AssetProperties p(false);
    for (int32_t index = 1; index <= 3; ++index) {
        ASSERT_TRUE(mgr.soundCloudStore()->getAssetPropertiesByIndex(index, p));
        // Stored as 301, 302, 303, so index 2 gives 302: the order of storing is the order of the
        // indices.
        EXPECT_EQ(p.m_guid.toStdString(), std::to_string(300 + index));
        EXPECT_EQ(p.m_resID, AssetResID(index, 11));
    }
    // Three tracks hold indices 1 to 3, so the client must hand out 4 next; a lower number would
    // give a new track the id of a stored one.
    EXPECT_EQ(client.nextResourceId(), 4);

    // A new track stored this run gets the next index, and keeps it over a restart.
    AssetProperties added(true);
    added.m_guid = String("304");
    added.m_resID = AssetResID(client.nextResourceId(), 11);
    mgr.updateAssetProperties(added);
    // The first manager is still alive when the second one starts, so only this save can have put
    // track 304 on disk for it.
    mgr.saveDatabases();
    AssetMgr restarted(&client);
    restarted.initialize(home.folders);
    ASSERT_TRUE(restarted.findAssetByText(String("304"), p, 11));
    EXPECT_EQ(p.m_resID, AssetResID(4, 11));
    EXPECT_EQ(client.nextResourceId(), 5);
}

TEST(AssetMgr, ResourceTypesRouteToTheirStoreOrAnswerNotFoundUntouched)
{
    Started s({ { "Local", "", "", 120, 1 } });
    // Index 1 exists in both stores, so the type alone decides which of them answers in the loop.
    s.mgr.store->add(1, "5A", 125);
    // The range goes past the known types on both sides, with negative types and zero, to show
    // that an unknown type finds nothing.
    for (int32_t type = -2; type <= 30; ++type) {
        const int before = s.mgr.store->calls;
        AssetProperties p(false);
        // A marker: a lookup that finds nothing must leave the caller's record as it was.
        p.m_title = String("untouched");
        const bool found = s.mgr.getAssetProperties(AssetResID(1, type), p);
        const bool local = type == 1 || type == 9 || type == 10;
        const bool soundCloud = type == 11 || type == 22;
        EXPECT_EQ(found, local || soundCloud) << type;
        // Only types 11 and 22 may reach the streaming store, with one call each; a local or
        // unknown type must not ask it at all.
        EXPECT_EQ(s.mgr.store->calls - before, soundCloud ? 1 : 0) << type;
        if (local) {
            EXPECT_EQ(p.m_title.toStdString(), "Local");
            EXPECT_EQ(p.m_resID, AssetResID(1, type)) << "the copy carries the asked id";
        } else if (!soundCloud) {
            EXPECT_EQ(p.m_title.toStdString(), "untouched") << type;
        }
    }
    AssetProperties p(false);
    // The lowest possible type value must be refused like the other unknown ones.
    EXPECT_FALSE(s.mgr.getAssetProperties(AssetResID(1, INT32_MIN), p));
}

TEST(AssetMgr, TrackOperationsFollowTheirOwnTypeRules)
{
    Started s({ { "Local", "", "", 120, 0x42 } });
    s.mgr.store->add(3, "77", 100);

    // An analysis of a type that no store takes still marks the collection changed.
    s.mgr.setChanged(0);
    // Type 9 reads the local track in getAssetProperties, but its analysis is not stored: track 1
    // keeps its 120 and does not take the 99 given here.
    TrackAnalysisInfo info;
    info.setResID(AssetResID(1, 9));
    info.setAutoBPM(99);
    s.mgr.setAnalysisInfo(info, 0);
    EXPECT_TRUE(s.mgr.hasChanged());
    TrackAnalysisInfo stored;
    ASSERT_TRUE(s.mgr.getAnalysisInfo(AssetResID(1, 1), stored));
    EXPECT_FLOAT_EQ(stored.getAutoBPM(), 120.0f);
    EXPECT_FALSE(s.mgr.getAnalysisInfo(AssetResID(1, 9), stored));
    EXPECT_EQ(stored.getResID(), AssetResID(1, 9)) << "out first takes the asked id";

    // A streaming-service update leaves the collection alone; a local one marks it.
    s.mgr.setChanged(0);
    AssetProperties record(true);
    record.m_resID = AssetResID(3, 11);
    s.mgr.updateAssetProperties(record);
    EXPECT_FALSE(s.mgr.hasChanged());
    // The same record is filled again from the local track and now carries id (1, 1), so the
    // update below goes to the local database instead of the streaming store.
    ASSERT_TRUE(s.mgr.getAssetProperties(AssetResID(1, 1), record));
    record.m_title = String("Renamed");
    s.mgr.updateAssetProperties(record);
    EXPECT_TRUE(s.mgr.hasChanged());
    EXPECT_EQ(s.title(1), "Renamed");

    // Caching: recordings and local tracks ask the cache, type 9 and null ids never.
    EXPECT_TRUE(s.mgr.needsCaching(AssetResID(1, 1)));
    EXPECT_FALSE(s.mgr.needsCaching(AssetResID(1, 9)));
    EXPECT_FALSE(s.mgr.needsCaching(AssetResID(0, 1)));
    EXPECT_TRUE(s.mgr.needsCaching(AssetResID(3, 11)));

    AssetProperties found(false);
    EXPECT_TRUE(s.mgr.findAsset(0x42, found, 1));
    // As text, a local id is sixteen hex digits padded with zeros, the same form that names the
    // track's cache files.
    EXPECT_TRUE(s.mgr.findAssetByText(String("0000000000000042"), found, 1));
    // Stored at index 3 under the guid "77"; type 22 searches the same streaming store as type 11.
    EXPECT_TRUE(s.mgr.findAssetByText(String("77"), found, 22));
    EXPECT_FALSE(s.mgr.findAsset(0x42, found, 2));
    EXPECT_FALSE(s.mgr.notifySoundCloudAsset(AssetResID(3, 11)));
    EXPECT_EQ(
        s.mgr.getAssetCachePath(0x42).toStdString(), s.home.scratch / "Library/Caches/SongData/0000000000000042.wav");
}

// A scan's record of one file. The artist equals that of the merge test's library tracks, so a
// song that comes back under a new id can still be recognised by its tags and duration.
AssetProperties* scanned(uint64_t id, const char* title, uint32_t durationMs = 180000, uint32_t track = 1)
{
    auto* p = new AssetProperties(true);
    p->m_persistentID = id;
    p->m_title = String(title);
    p->m_artist = String("Artist");
    p->setDurationMs(durationMs);
    p->setTrackNumber(track);
    return p;
}

TEST(AssetMgr, LibraryMergeKeepsRenumberedTracksAndDropsVanishedOnes)
{
    Started s;
    auto database = s.mgr.database();
    auto add = [&](AssetItem* item) { return database->addAsset(item); };
    const int32_t known = add(asset_mgr_test::makeTrack({ "Known", "Artist", "", 0, 0x10, 1 }));
    AssetItem* renumbered = asset_mgr_test::makeTrack({ "Moved", "Artist", "", 0, 0x20, 1 });
    // The scan below reports 200001 ms for this song, 1 ms off, which must still count as the same
    // length.
    renumbered->m_properties.setDurationMs(200000);
    const int32_t moved = add(renumbered);
    const int32_t vanished = add(asset_mgr_test::makeTrack({ "Gone", "Artist", "", 0, 0x30, 1 }));
    // Built with false, this item stands for a track whose file is missing; the merge must keep it
    // although the scan does not list it.
    auto* placeholder = new AssetItem(false);
    placeholder->m_properties.m_persistentID = 0x40;
    const int32_t missing = add(placeholder);
    // Adds a recording, marked by its session id. The scan lists neither recording, so what
    // decides is whether the file at its path exists: kept.wav is written, lost.wav never is.
    auto recordingAt = [&](const char* file, uint64_t id) {
        AssetItem* item = asset_mgr_test::makeTrack({ file, "", "", 0, id, 0 });
        item->m_historySessionUID = std::make_unique<zo::vekit::Guid>();
        item->m_properties.setFilePath(String(s.home.scratch / file));
        return add(item);
    };
    s.home.scratch.write("kept.wav", "RIFF");
    const int32_t keptRecording = recordingAt("kept.wav", 0x50);
    const int32_t lostRecording = recordingAt("lost.wav", 0x60);
    // Cache files under the old id 0x20. When the merge gives the track id 0x21 they must be
    // renamed with it, or the decoded audio would no longer be found.
    s.home.scratch.write("Library/Caches/SongData/0000000000000020.wav", "RIFF");
    s.home.scratch.write("Library/Caches/SongData/0000000000000020.plot", "plot");
    // These files were written after start-up, so the cache has to scan again to know them before
    // the merge renames them.
    s.mgr.cache().scan();

    zo::vekit::SimplePtrArray<AssetProperties*> scan;
    scan.add(scanned(0x10, "Known (Remastered)"));
    scan.add(scanned(0x21, "Moved", 200001)); // within 2 ms: the same song
    // False because nothing was added: one file matched by id, the other took over the entry of
    // 0x20.
    EXPECT_FALSE(s.mgr.mergeLibraryScan(scan));
    s.mgr.finishRemovingUnseenTracks(); // a vanished track's copy is written first

    EXPECT_EQ(s.title(known), "Known (Remastered)");
    // The entry keeps its index and only its id changes, so whatever refers to the track by index
    // still finds it.
    EXPECT_EQ(database->getPersistentID(moved), 0x21u);
    EXPECT_TRUE(std::filesystem::exists(s.home.scratch / "Library/Caches/SongData/0000000000000021.wav"));
    EXPECT_FALSE(std::filesystem::exists(s.home.scratch / "Library/Caches/SongData/0000000000000020.wav"));
    EXPECT_EQ(database->assetAt(vanished), nullptr);
    EXPECT_NE(database->assetAt(missing), nullptr) << "a placeholder stays";
    EXPECT_NE(database->assetAt(keptRecording), nullptr);
    EXPECT_EQ(database->assetAt(lostRecording), nullptr);

    zo::vekit::SimplePtrArray<AssetProperties*> next;
    next.add(scanned(0x10, "Known"));
    next.add(scanned(0x21, "Moved", 200001));
    next.add(scanned(0x70, "New"));
    // True because of 0x70 alone; the other two are already known by their ids, 0x21 being the one
    // taken over in the first merge.
    EXPECT_TRUE(s.mgr.mergeLibraryScan(next));
    AssetProperties added(false);
    EXPECT_TRUE(s.mgr.findAsset(0x70, added, 1));
    EXPECT_FALSE(s.mgr.mergeLibraryScan(zo::vekit::SimplePtrArray<AssetProperties*>())) << "an empty scan adds nothing";
}

// The genres are those of the library's own tracks: a recording or a track
// whose file is missing lists none.
TEST(AssetMgr, OnlyTheLibrarysOwnTracksListGenres)
{
    Started s;
    auto* missing = new AssetItem(false);
    missing->m_properties.m_persistentID = 0xA;
    s.mgr.database()->addAsset(missing);
    AssetProperties record(true);
    record.m_title = String("Mix");
    int32_t recording = 0;
    ASSERT_TRUE(s.mgr.addRecording(record, String(s.home.scratch / "Mix.wav"), recording, String("")));
    EXPECT_FALSE(s.mgr.hasGenres());
    s.mgr.database()->addAsset(asset_mgr_test::makeTrack({ "B", "", "", 0, 0xB }));
    EXPECT_TRUE(s.mgr.hasGenres());
}

TEST(AssetMgr, HistoryGenresAndSessionContentFollowTheCurrentSession)
{
    Started s;
    EXPECT_FALSE(s.mgr.hasGenres());
    EXPECT_FALSE(s.mgr.hasHistory());
    const int32_t a = s.mgr.database()->addAsset(asset_mgr_test::makeTrack({ "A", "", "", 0, 0xA }));
    const int32_t b = s.mgr.database()->addAsset(asset_mgr_test::makeTrack({ "B", "", "", 0, 0xB }));
    EXPECT_TRUE(s.mgr.hasGenres()) << "a track without genre lists \"Unknown\"";

    // The guid is sixteen hex digits, so the streamed track's session entry can carry it as the
    // number 0xC4.
    s.mgr.store->add(4, "00000000000000C4", 0);
    // A session of a single track counts neither as history nor as session content; the fill with
    // three tracks below does.
    s.mgr.fillCurrentSessionPlaylist({ AssetResID(a, 1) });
    EXPECT_FALSE(s.mgr.hasHistory());
    EXPECT_FALSE(s.mgr.hasSessionPlaylistContent());
    s.mgr.fillCurrentSessionPlaylist({ AssetResID(a, 1), AssetResID(3, 2), AssetResID(b, 1), AssetResID(4, 11) });
    EXPECT_TRUE(s.mgr.hasHistory());
    EXPECT_TRUE(s.mgr.hasSessionPlaylistContent());
    const auto session = s.mgr.database()->getCurrentSession();
    // Four ids went in and the one of type 2 was left out, so the streamed track moves up from
    // position 3 to position 2.
    ASSERT_EQ(session->m_items.size(), 3u) << "row types are skipped";
    EXPECT_EQ(session->m_items[2]->getPersistentID(), 0xC4u);
    EXPECT_EQ(session->m_items[2]->m_resType, 11);
}

TEST(AssetMgr, CollectedPlaylistNodesHoldTheParentAndEveryFolderBelow)
{
    Started s;
    // The tree is Outer holding Inner and the playlist Set, with Deep inside Inner.
    auto database = s.mgr.database();
    const auto outer = database->createPlaylistFolder(String("Outer"), 0);
    const auto inner = database->createPlaylistFolder(String("Inner"), outer->m_id);
    const auto deep = database->createPlaylistFolder(String("Deep"), inner->m_id);
    const auto list = database->createPlaylist(String("Set"), {}, outer->m_id);
    EXPECT_TRUE(s.mgr.rootHasFolders());

    // For a playlist, only the folder around it is collected: neither the list itself nor the
    // sibling folder Inner.
    s.mgr.collectPlaylistNodes({ list->m_runningID });
    EXPECT_FALSE(s.mgr.isOutsideCollectedPlaylists(outer->m_runningID)) << "the parent folder";
    EXPECT_TRUE(s.mgr.isOutsideCollectedPlaylists(list->m_runningID));
    EXPECT_TRUE(s.mgr.isOutsideCollectedPlaylists(inner->m_runningID));

    // For a folder, the folder itself, those below it and its parent are collected, so all three
    // folders are inside here.
    s.mgr.collectPlaylistNodes({ inner->m_runningID });
    EXPECT_FALSE(s.mgr.isOutsideCollectedPlaylists(inner->m_runningID));
    EXPECT_FALSE(s.mgr.isOutsideCollectedPlaylists(deep->m_runningID));
    EXPECT_FALSE(s.mgr.isOutsideCollectedPlaylists(outer->m_runningID));

    // Each call replaces the earlier collection, so an empty list leaves nothing collected, not
    // even Outer.
    s.mgr.collectPlaylistNodes({});
    EXPECT_TRUE(s.mgr.isOutsideCollectedPlaylists(outer->m_runningID));
}

// The streamed tracks' catalog is part of the whole save: a write of it that
// fails is logged with its cause and makes the save answer false (a quit so
// ended is not marked graceful), and the file on disk is kept.
TEST(AssetMgr, AFailedWriteOfTheStreamedTracksCatalogFailsTheWholeSave)
{
    ScratchHome home;
    SoundCloudWeb client;
    AssetMgr mgr(&client);
    mgr.initialize(home.folders);
    EXPECT_TRUE(mgr.saveDatabases());
    // A folder holding a file where the catalog belongs: no write replaces it.
    const std::filesystem::path catalog = home.folders->getSoundCloudCatalogPath().c_str();
    // The file has to go first, as a directory cannot be created where a regular file stands.
    std::filesystem::remove(catalog);
    std::filesystem::create_directories(catalog / "held");
    // Started only after the good save, so the awaited line can come from the failing one alone.
    testing_support::LogCapture log;
    EXPECT_FALSE(mgr.saveDatabases());
    EXPECT_TRUE(log.waitFor("catalogSC.xml not written ("));
    EXPECT_TRUE(std::filesystem::is_directory(catalog / "held"));
    // The folder is not empty, so a plain remove would fail; with it gone the path is free for the
    // next save.
    std::filesystem::remove_all(catalog);
    EXPECT_TRUE(mgr.saveDatabases()) << "tried again at the next save";
    EXPECT_TRUE(std::filesystem::is_regular_file(catalog));
}

} // namespace
} // namespace zo::kesk
