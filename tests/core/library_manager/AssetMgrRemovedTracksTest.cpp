#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/library/records/TrackKeyText.h"
#include "tests/support/HeldClock.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/library_manager/AssetMgrTestSupport.h"

namespace zo::kesk {
namespace {

using asset_mgr_test::ManagerWithFakeStore;
using asset_mgr_test::ScratchHome;
using zo::vekit::String;

AssetProperties* scannedSong(uint64_t id, const char* title)
{
    auto* p = new AssetProperties(true);
    p->m_persistentID = id;
    p->m_title = String(title);
    p->m_artist = String("Artist");
    p->setDurationMs(180000);
    return p;
}

zo::vekit::SimplePtrArray<AssetProperties*> scanOfSongs(const std::vector<std::pair<uint64_t, const char*>>& songs)
{
    zo::vekit::SimplePtrArray<AssetProperties*> scan;
    for (const auto& [id, title] : songs) {
        scan.add(scannedSong(id, title));
    }
    return scan;
}

// A track with three hot cues, a grid and its analysis, as a prepared set has.
AssetItem* preparedTrack(uint64_t id)
{
    AssetItem* item = asset_mgr_test::makeTrack({ "Prepared", "Artist", "", 124.5f, id, 1 });
    for (int cue = 0; cue < 3; ++cue) {
        CuePoint point;
        point.m_hotCueIndex = cue + 1;
        point.m_position = 10000000LL * (cue + 1) + 10000LL * static_cast<int64_t>(id); // whole milliseconds
        item->m_properties.addCuePoint(point, false);
    }
    CuePoint grid;
    grid.m_type = kCuePointGrid;
    grid.m_position = 1234567;
    item->m_properties.addCuePoint(grid, false);
    return item;
}

// A scan of the wrong drive (one unrelated song) removes the prepared tracks;
// when their files are seen again, at a later start, they come back with
// their cues, grid and analysis, under the scan's tags.
TEST(AssetMgrRemovedTracks, TracksAScanNoLongerSawComeBackWithCuesGridAndAnalysis)
{
    ScratchHome home;
    {
        ManagerWithFakeStore mgr;
        mgr.initialize(home.folders);
        for (uint64_t id = 0x10; id < 0x16; ++id) {
            mgr.database()->addAsset(preparedTrack(id));
        }
        mgr.mergeLibraryScan(scanOfSongs({ { 0x99, "Unrelated" } }));
        mgr.finishRemovingUnseenTracks();
        for (uint64_t id = 0x10; id < 0x16; ++id) {
            AssetProperties gone(false);
            EXPECT_FALSE(mgr.findAsset(id, gone, 1)) << id;
        }
        mgr.saveDatabases();
    }

    ManagerWithFakeStore mgr;
    mgr.initialize(home.folders);
    std::vector<std::pair<uint64_t, const char*>> songs = { { 0x99, "Unrelated" } };
    for (uint64_t id = 0x10; id < 0x16; ++id) {
        songs.emplace_back(id, "Retagged");
    }
    EXPECT_TRUE(mgr.mergeLibraryScan(scanOfSongs(songs)));
    for (uint64_t id = 0x10; id < 0x16; ++id) {
        SCOPED_TRACE(id);
        AssetProperties back(true);
        ASSERT_TRUE(mgr.findAsset(id, back, 1));
        EXPECT_EQ(back.m_title.toStdString(), "Retagged");
        EXPECT_FLOAT_EQ(back.getAnalysisInfo().getAutoBPM(), 124.5f);
        ASSERT_EQ(back.getCuePointCount(), 4u);
        EXPECT_NEAR(back.getCuePoint(1).m_position, 20000000LL + 10000LL * static_cast<int64_t>(id),
            10); // as the catalog keeps it
        EXPECT_EQ(back.getCuePoint(3).m_type, static_cast<uint32_t>(kCuePointGrid));
    }
    AssetProperties unrelated(true);
    ASSERT_TRUE(mgr.findAsset(0x99, unrelated, 1));
    EXPECT_EQ(unrelated.getCuePointCount(), 0u);
}

// The tracks a scan no longer sees are written aside on a thread of their
// own and leave the library only once their copy is on disk: until then (a
// quit in between saves them in the catalog) and when the write fails they
// stay, so their cues are never lost.
TEST(AssetMgrRemovedTracks, UnseenTracksLeaveTheLibraryOnlyOnceTheirCopyIsWritten)
{
    for (const bool writable : { true, false }) {
        SCOPED_TRACE(writable ? "the copy is written" : "the copy cannot be written");
        ScratchHome home;
        const std::string folder
            = std::string(home.folders->getPrivatePath().c_str()) + "/" + AssetMgr::kRemovedTracksFolder;
        if (!writable)
            home.scratch.write(folder.substr(home.scratch.path().size() + 1), "a file where the folder goes");
        ManagerWithFakeStore mgr;
        mgr.initialize(home.folders);
        for (uint64_t id = 0x10; id < 0x16; ++id)
            mgr.database()->addAsset(preparedTrack(id));
        mgr.mergeLibraryScan(scanOfSongs({ { 0x99, "Unrelated" } }));
        AssetProperties still(false);
        EXPECT_TRUE(mgr.findAsset(0x10, still, 1)) << "left before its copy was written";

        ASSERT_TRUE(testing_support::waitUntil([&mgr] { return !mgr.stepChangedDatabasesSave(); }));
        for (uint64_t id = 0x10; id < 0x16; ++id) {
            AssetProperties track(false);
            EXPECT_EQ(mgr.findAsset(id, track, 1), !writable) << id;
        }
        EXPECT_EQ(std::filesystem::is_directory(folder), writable);
    }
}

// Tracks given back keep their kept copies until the catalog that holds
// them again is on disk: a program killed before its next save finds them
// kept at its next start, cues and all; once the periodic save has written
// the catalog, the copies are taken out.
TEST(AssetMgrRemovedTracks, TracksGivenBackKeepTheirCopiesUntilTheCatalogHoldingThemIsWritten)
{
    ScratchHome home;
    const String folder
        = String((std::string(home.folders->getPrivatePath().c_str()) + "/" + AssetMgr::kRemovedTracksFolder).c_str());
    std::vector<std::pair<uint64_t, const char*>> songs = { { 0x99, "Unrelated" } };
    std::set<uint64_t> ids;
    for (uint64_t id = 0x10; id < 0x16; ++id) {
        songs.emplace_back(id, "Retagged");
        ids.insert(id);
    }
    const auto keptCopies = [&] { return RemovedTracks(folder).find(ids, nullptr).size(); };
    {
        ManagerWithFakeStore mgr;
        mgr.initialize(home.folders);
        for (uint64_t id = 0x10; id < 0x16; ++id)
            mgr.database()->addAsset(preparedTrack(id));
        mgr.mergeLibraryScan(scanOfSongs({ { 0x99, "Unrelated" } }));
        mgr.saveDatabases();
    }
    ASSERT_EQ(keptCopies(), 6u);
    {
        // Given back, then killed before any save.
        ManagerWithFakeStore mgr;
        mgr.initialize(home.folders);
        EXPECT_TRUE(mgr.mergeLibraryScan(scanOfSongs(songs)));
        for (int frame = 0; frame < 10; ++frame)
            mgr.stepChangedDatabasesSave();
    }
    EXPECT_EQ(keptCopies(), 6u) << "the catalog holding them was never written";

    ManagerWithFakeStore mgr;
    mgr.initialize(home.folders);
    EXPECT_TRUE(mgr.mergeLibraryScan(scanOfSongs(songs)));
    AssetProperties back(true);
    ASSERT_TRUE(mgr.findAsset(0x12, back, 1));
    EXPECT_EQ(back.getCuePointCount(), 4u) << "back with its cues after the kill";
    EXPECT_TRUE(mgr.saveChangedDatabases());
    ASSERT_TRUE(testing_support::waitUntil([&mgr] { return !mgr.stepChangedDatabasesSave(); }));
    EXPECT_EQ(keptCopies(), 0u) << "taken out once the catalog holding them is on disk";
}

// The content key of the file a prepared track of that id was read from.
FileContentKey contentOf(uint64_t id)
{
    return { 4000000 + id, 0xC0FFEE00 + id };
}

// The digest of that file's whole content.
FileDigest digestOf(uint64_t id)
{
    FileDigest digest;
    digest.bytes[0] = 0xD1;
    digest.bytes[1] = static_cast<uint8_t>(id);
    return digest;
}

// The real drive back with its files moved into other folders (other paths,
// so other ids): the tracks come back by their files' content with their
// cues, grid and analysis, under their new ids, where the audio is the
// same (retagged meanwhile too: other ends, the same audio digest); a file
// of other audio, with other ends or with the same ends but another middle,
// is a new track. A track kept by an older version (no digest) comes back
// by its content key only with the same tags.
TEST(AssetMgrRemovedTracks, FilesMovedWhileAwayComeBackByTheirContent)
{
    // id: what the file found elsewhere holds.
    struct Case {
        uint64_t id;
        bool keptWithDigest;
        FileContentKey foundKey;
        FileDigest foundDigest;
        const char* foundTitle;
        bool back;
    };
    const Case cases[] = {
        { 0x10, true, contentOf(0x10), digestOf(0x10), "Moved", true },
        { 0x11, true, contentOf(0x11), digestOf(0x11), "Moved", true },
        { 0x12, true, { contentOf(0x12).size, 0xBAD }, digestOf(0x12), "Moved", true }, // retagged: other ends
        { 0x16, true, { contentOf(0x16).size, 0xBAD }, digestOf(0x98), "Moved", false }, // other ends and audio
        { 0x13, true, contentOf(0x13), digestOf(0x99), "Moved", false }, // another middle
        { 0x14, false, contentOf(0x14), digestOf(0x14), "Prepared", true }, // older, same tags
        { 0x15, false, contentOf(0x15), digestOf(0x15), "Moved", false }, // older, other tags
    };
    ScratchHome home;
    {
        ManagerWithFakeStore mgr;
        mgr.initialize(home.folders);
        // A scan that sees the prepared tracks' files gives them their keys.
        zo::vekit::SimplePtrArray<AssetProperties*> seen = scanOfSongs({ { 0x99, "Unrelated" } });
        for (const Case& c : cases) {
            mgr.database()->addAsset(preparedTrack(c.id));
            AssetProperties* song = scannedSong(c.id, "Prepared");
            song->setContentKey(contentOf(c.id));
            if (c.keptWithDigest) {
                song->setFileDigest(digestOf(c.id));
            }
            seen.add(song);
        }
        mgr.mergeLibraryScan(seen);
        mgr.mergeLibraryScan(scanOfSongs({ { 0x99, "Unrelated" } }));
        mgr.saveDatabases();
    }

    ManagerWithFakeStore mgr;
    mgr.initialize(home.folders);
    zo::vekit::SimplePtrArray<AssetProperties*> scan = scanOfSongs({ { 0x99, "Unrelated" } });
    for (const Case& c : cases) {
        AssetProperties* moved = scannedSong(c.id + 0x100, c.foundTitle);
        moved->setContentKey(c.foundKey);
        moved->setFileDigest(c.foundDigest);
        scan.add(moved);
    }
    EXPECT_TRUE(mgr.mergeLibraryScan(scan));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        AssetProperties back(true);
        ASSERT_TRUE(mgr.findAsset(c.id + 0x100, back, 1));
        EXPECT_EQ(back.m_title.toStdString(), c.foundTitle);
        EXPECT_EQ(back.getFileDigest(), c.foundDigest);
        if (!c.back) {
            EXPECT_EQ(back.getCuePointCount(), 0u) << "other content";
            EXPECT_FLOAT_EQ(back.getAnalysisInfo().getAutoBPM(), 0.0f);
            continue;
        }
        EXPECT_EQ(back.getContentKey(), c.foundKey);
        EXPECT_FLOAT_EQ(back.getAnalysisInfo().getAutoBPM(), 124.5f);
        ASSERT_EQ(back.getCuePointCount(), 4u);
        EXPECT_NEAR(back.getCuePoint(1).m_position, 20000000LL + 10000LL * static_cast<int64_t>(c.id), 10);
        EXPECT_EQ(back.getCuePoint(3).m_type, static_cast<uint32_t>(kCuePointGrid));
        AssetProperties old(false);
        EXPECT_FALSE(mgr.findAsset(c.id, old, 1));
    }
}

// A file saved over at its path (another version, a drive of the same
// layout) is another file: the track keeps its place and tags from the scan
// but loses its decoded copy, tempo, grid, replay gain and cues, so that it
// is decoded and analysed again; the same content keeps them all, as does a
// key that was never known (an older catalog). The same holds for a kept
// track found at its path again with other content.
TEST(AssetMgrRemovedTracks, AFileChangedAtItsPathLosesItsDecodedCopyAndAnalysis)
{
    ScratchHome home;
    ManagerWithFakeStore mgr;
    mgr.initialize(home.folders);
    const uint64_t ids[] = { 0x10, 0x11, 0x12, 0x13 };
    // Each song its own tags: equal ones would match another track's.
    auto seenTitle = [](uint64_t id) { return "Seen " + std::to_string(id); };
    zo::vekit::SimplePtrArray<AssetProperties*> first;
    for (const uint64_t id : ids) {
        AssetItem* track = preparedTrack(id);
        mgr.database()->addAsset(track);
        AssetProperties* song = scannedSong(id, "Prepared");
        if (id != 0x12) { // 0x12's key was never read
            song->setContentKey(contentOf(id));
        }
        first.add(song);
    }
    mgr.mergeLibraryScan(first);
    const std::filesystem::path cache(home.folders->getSongDataPath().c_str());
    std::filesystem::create_directories(cache);
    auto copyOf = [&cache](uint64_t id) { return cache / (std::string(persistentIdText(id).c_str()) + ".wav"); };
    for (const uint64_t id : ids) {
        std::ofstream(copyOf(id)) << "RIFF";
    }

    // 0x10 saved over; 0x11 the same file; 0x12 now read; 0x13 kept aside,
    // then found at its path with other content.
    zo::vekit::SimplePtrArray<AssetProperties*> second;
    for (const uint64_t id : { 0x10, 0x11, 0x12 }) {
        AssetProperties* song = scannedSong(id, seenTitle(id).c_str());
        song->setContentKey(id == 0x10 ? FileContentKey { contentOf(id).size + 1, 0xBAD } : contentOf(id));
        second.add(song);
    }
    mgr.mergeLibraryScan(second);
    zo::vekit::SimplePtrArray<AssetProperties*> third;
    for (const uint64_t id : ids) {
        AssetProperties* song = scannedSong(id, seenTitle(id).c_str());
        song->setContentKey(id == 0x13 ? FileContentKey { contentOf(id).size, 0xBAD } : contentOf(id));
        if (id == 0x10) {
            song->setContentKey({ contentOf(id).size + 1, 0xBAD });
        }
        third.add(song);
    }
    mgr.mergeLibraryScan(third);

    for (const uint64_t id : ids) {
        SCOPED_TRACE(id);
        const bool changed = id == 0x10 || id == 0x13;
        AssetProperties now(true);
        ASSERT_TRUE(mgr.findAsset(id, now, 1));
        EXPECT_EQ(now.m_title.toStdString(), seenTitle(id));
        EXPECT_EQ(now.getCuePointCount(), changed ? 0u : 4u);
        EXPECT_FLOAT_EQ(now.getAnalysisInfo().getAutoBPM(), changed ? 0.0f : 124.5f);
        EXPECT_EQ(std::filesystem::exists(copyOf(id)), !changed);
    }
}

// The kept tracks' day files are dated by the library's clock; a held clock
// holds their reads and writes as a slow disk would.
constexpr std::time_t kToday = 1800000000; // 2027-01-15

// The prepared tracks 0x10-0x15 kept aside by a scan of the wrong drive,
// and the scan that sees their files again.
// The manager started in home, its library (and the kept tracks' thread)
// on the test's clock.
void startOnHeldClock(ManagerWithFakeStore& mgr, testing_support::HeldClock& clock, const ScratchHome& home)
{
    mgr.setClock([&clock] { return clock.now(); });
    mgr.initialize(home.folders);
}

void keepPreparedTracksAside(ManagerWithFakeStore& mgr)
{
    for (uint64_t id = 0x10; id < 0x16; ++id)
        mgr.database()->addAsset(preparedTrack(id));
    mgr.mergeLibraryScan(scanOfSongs({ { 0x99, "Unrelated" } }));
    mgr.finishRemovingUnseenTracks();
}

zo::vekit::SimplePtrArray<AssetProperties*> scanSeeingThePreparedTracks()
{
    std::vector<std::pair<uint64_t, const char*>> songs = { { 0x99, "Unrelated" } };
    for (uint64_t id = 0x10; id < 0x16; ++id)
        songs.emplace_back(id, "Retagged");
    return scanOfSongs(songs);
}

void expectThePreparedTracksBack(AssetMgr& mgr)
{
    for (uint64_t id = 0x10; id < 0x16; ++id) {
        SCOPED_TRACE(id);
        AssetProperties back(true);
        ASSERT_TRUE(mgr.findAsset(id, back, 1));
        EXPECT_EQ(back.m_title.toStdString(), "Retagged");
        EXPECT_EQ(back.getCuePointCount(), 4u);
    }
}

// Once a removed track's kept copy is past its 90 days, its decoded copy,
// waveform plot and analysis results go with it; those of a track of the
// same id in the library again (a new file at its path) stay.
TEST(AssetMgrRemovedTracks, ATrackPastItsKeepLosesItsDecodedCopyAndAnalysisFiles)
{
    ScratchHome home;
    std::time_t today = kToday;
    ManagerWithFakeStore mgr;
    mgr.setClock([&today] { return today; });
    mgr.initialize(home.folders);
    keepPreparedTracksAside(mgr);
    const auto filesOf = [&home](uint64_t id) {
        const std::string name = persistentIdText(id).c_str();
        return std::vector<std::string> { home.folders->getSongDataPath().toStdString() + "/" + name + ".wav",
            home.folders->getSongDataPath().toStdString() + "/" + name + ".plot",
            home.folders->getProfilesPath().toStdString() + "/" + name + ".xml",
            home.folders->getProfilesPath().toStdString() + "/" + name + ".tnst",
            home.folders->getProfilesPath().toStdString() + "/" + name + ".tmbr" };
    };
    std::filesystem::create_directories(home.folders->getSongDataPath().c_str());
    std::filesystem::create_directories(home.folders->getProfilesPath().c_str());
    for (const uint64_t id : { 0x10, 0x11 }) {
        for (const std::string& path : filesOf(id))
            std::ofstream(path) << "old";
    }
    mgr.database()->addAsset(asset_mgr_test::makeTrack({ "New file at its path", "Artist", "", 0.0f, 0x11, 1 }));

    today += 89 * 86400;
    mgr.mergeLibraryScan(scanOfSongs({ { 0x99, "Unrelated" }, { 0x11, "New" }, { 0x77, "Added" } }));
    mgr.saveDatabases();
    EXPECT_TRUE(std::filesystem::exists(filesOf(0x10).front())) << "kept for 90 days";

    today += 2 * 86400;
    mgr.mergeLibraryScan(scanOfSongs({ { 0x99, "Unrelated" }, { 0x11, "New" }, { 0x77, "Added" }, { 0x78, "Added" } }));
    ASSERT_TRUE(testing_support::waitUntil([&mgr] { return !mgr.stepChangedDatabasesSave(); }));
    mgr.saveDatabases();
    for (const std::string& path : filesOf(0x10))
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const std::string& path : filesOf(0x11))
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// The same when the scans after the removal neither add nor remove a track:
// the keep ends all the same.
TEST(AssetMgrRemovedTracks, AKeepEndsWithoutAnyLaterChangeToTheLibrary)
{
    ScratchHome home;
    std::time_t today = kToday;
    ManagerWithFakeStore mgr;
    mgr.setClock([&today] { return today; });
    mgr.initialize(home.folders);
    keepPreparedTracksAside(mgr);
    const std::string copy = home.folders->getSongDataPath().toStdString() + "/" + persistentIdText(0x10).c_str();
    const std::string profile = home.folders->getProfilesPath().toStdString() + "/" + persistentIdText(0x10).c_str();
    std::filesystem::create_directories(home.folders->getSongDataPath().c_str());
    std::filesystem::create_directories(home.folders->getProfilesPath().c_str());
    for (const std::string& path : { copy + ".wav", copy + ".plot", profile + ".xml" })
        std::ofstream(path) << "old";

    const auto sameScan = [] { return scanOfSongs({ { 0x99, "Unrelated" } }); };
    mgr.mergeLibraryScan(sameScan());
    mgr.saveDatabases();
    EXPECT_TRUE(std::filesystem::exists(copy + ".wav")) << "kept for 90 days";

    today += 91 * 86400;
    mgr.mergeLibraryScan(sameScan());
    ASSERT_TRUE(testing_support::waitUntil([&mgr] { return !mgr.stepChangedDatabasesSave(); }));
    for (const std::string& path : { copy + ".wav", copy + ".plot", profile + ".xml" })
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

// A scan that finds kept tracks again has their files read on the kept
// tracks' own thread: no frame's step of the merge waits for that disk work,
// the merge goes on in a later frame once it is in, and the tracks come
// back as from a merge that waited.
TEST(AssetMgrRemovedTracks, AMergeWaitsForTheKeptTracksFilesAcrossFramesNotWithinOne)
{
    ScratchHome home;
    testing_support::HeldClock clock(kToday);
    ManagerWithFakeStore mgr;
    startOnHeldClock(mgr, clock, home);
    keepPreparedTracksAside(mgr);

    clock.hold();
    mgr.beginLibraryScanMerge(scanSeeingThePreparedTracks());
    // A step that waited for the held disk work is let go after a while, so
    // that the test fails rather than hangs.
    std::atomic<bool> stepped { false };
    std::thread watchdog([&] {
        if (!testing_support::waitUntil([&stepped] { return stepped.load(); }, std::chrono::seconds(20)))
            clock.letGo();
    });
    const std::optional<bool> firstStep = mgr.continueLibraryScanMerge();
    stepped = true;
    watchdog.join();
    ASSERT_TRUE(clock.isHeld()) << "the frame waited for the kept tracks' files";
    EXPECT_FALSE(firstStep.has_value());
    ASSERT_TRUE(clock.waitUntilAsked(testing_support::kGenerousWait)) << "the files are read on another thread";
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(mgr.continueLibraryScanMerge().has_value()) << frame;
    EXPECT_TRUE(mgr.isLibraryScanMergeUnderWay());
    AssetProperties early(false);
    EXPECT_FALSE(mgr.findAsset(0x10, early, 1)) << "back before its kept copy was read";

    clock.letGo();
    std::optional<bool> added;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (added = mgr.continueLibraryScanMerge()).has_value(); }));
    EXPECT_TRUE(*added);
    EXPECT_FALSE(mgr.isLibraryScanMergeUnderWay());
    EXPECT_FALSE(mgr.continueLibraryScanMerge().has_value()) << "answered once";
    expectThePreparedTracksBack(mgr);
}

// A quit while a merge waits for the kept tracks' files loses nothing: the
// quit's save ends the merge first, so the catalog holds the tracks given
// back; a manager that goes without a save waits for the read it asked for,
// and the next start's scan finds the tracks kept still.
TEST(AssetMgrRemovedTracks, AQuitWhileAMergeWaitsForTheKeptTracksLosesNothing)
{
    for (const bool saved : { true, false }) {
        SCOPED_TRACE(saved ? "saved" : "gone without a save");
        ScratchHome home;
        testing_support::HeldClock clock(kToday);
        {
            ManagerWithFakeStore mgr;
            startOnHeldClock(mgr, clock, home);
            keepPreparedTracksAside(mgr);
            mgr.saveDatabases();
        }
        std::thread letGo;
        {
            ManagerWithFakeStore mgr;
            startOnHeldClock(mgr, clock, home);
            clock.hold();
            mgr.beginLibraryScanMerge(scanSeeingThePreparedTracks());
            EXPECT_FALSE(mgr.continueLibraryScanMerge().has_value());
            ASSERT_TRUE(clock.waitUntilAsked(testing_support::kGenerousWait));
            letGo = std::thread([&clock] { clock.letGo(); });
            if (saved) {
                mgr.saveDatabases();
                EXPECT_EQ(mgr.continueLibraryScanMerge(), std::optional<bool>(true)) << "its answer still given";
                expectThePreparedTracksBack(mgr);
            }
        }
        letGo.join();

        ManagerWithFakeStore mgr;
        startOnHeldClock(mgr, clock, home);
        if (saved) {
            expectThePreparedTracksBack(mgr);
            continue;
        }
        AssetProperties notSaved(false);
        EXPECT_FALSE(mgr.findAsset(0x10, notSaved, 1));
        EXPECT_TRUE(mgr.mergeLibraryScan(scanSeeingThePreparedTracks()));
        expectThePreparedTracksBack(mgr);
    }
}

} // namespace
} // namespace zo::kesk
