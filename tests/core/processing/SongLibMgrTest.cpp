#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ProcessingTestFiles.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/processing/SongLibMgr.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/XmlText.h"

using zo::kesk::SongLibMgr;

namespace {

// A music folder of short MP3 songs (made once, copied per test).
const std::string& songTemplate()
{
    static testing_support::ScratchFolder folder;
    static const std::string path = [] {
        const std::string mp3 = folder / "song.mp3";
        EXPECT_TRUE(testing_support::makeMp3(mp3, 0.5));
        return mp3;
    }();
    return path;
}

void addSong(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(songTemplate(), path, std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> titles(SongLibMgr& manager)
{
    zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> tracks;
    manager.getTrackProperties(tracks);
    std::vector<std::string> names;
    for (const auto* track : tracks) {
        names.push_back(track->m_title.toStdString());
    }
    return names;
}

} // namespace

TEST(SongLibMgr, UnplayableShareAboveHalfForFewSongsElseAboveATenth)
{
    struct Case {
        uint32_t skipped, kept;
        bool many;
    };
    for (const Case c : { Case { 4, 6, true }, Case { 3, 6, false }, Case { 5, 100, false }, Case { 11, 100, true },
             Case { 2, 19, false }, Case { 10, 19, true }, Case { 1, 0, true }, Case { 0, 0, false } }) {
        EXPECT_EQ(SongLibMgr::isManyUnplayable(c.skipped, c.kept), c.many) << c.skipped << "/" << c.kept;
    }
}

TEST(SongLibMgr, ScansAFolderCountingUnplayableSongsAndReadingPlaylists)
{
    testing_support::ScratchFolder music;
    for (int i = 0; i < 6; ++i) {
        addSong(music / ("good" + std::to_string(i) + ".mp3"));
    }
    for (int i = 0; i < 4; ++i) {
        music.write("bad" + std::to_string(i) + ".mp3", "<html>not audio</html>");
    }
    music.write("set.m3u", "good1.mp3\nbad0.mp3\ngood2.mp3\n/etc/passwd\n");

    SongLibMgr manager(music.path());
    manager.requestAuthorization();
    ASSERT_TRUE(manager.isAuthorized());
    ASSERT_TRUE(waitUntil([&] { return manager.isLibraryReady(); }));
    EXPECT_FALSE(manager.hasLibraryChanged()); // the first scan raises nothing

    zo::vekit::SimplePtrArray<zo::kesk::SongProcessEntry*> entries;
    manager.getSongItems(entries);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_TRUE(manager.hasManyUnplayableItems());
    EXPECT_NE(entries[0]->m_persistentID, 0u);
    EXPECT_EQ(entries[0]->m_filePath.toStdString().rfind("file://", 0), 0u);
    EXPECT_EQ(titles(manager).size(), 6u);

    const auto playlists = manager.getPlaylists();
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(playlists[0]->m_name.toStdString(), "set");
    EXPECT_EQ(playlists[0]->m_items.size(), 2u);
}

// A rescan asked while the application runs (back in the foreground) scans
// only when a song or playlist file changed, a rename included, and
// notifies once.
TEST(SongLibMgr, RescansWhenAFileChangedAndNotifiesOnce)
{
    testing_support::ScratchFolder music;
    addSong(music / "a.mp3");
    addSong(music / "b.mp3");
    SongLibMgr manager(music.path());
    manager.requestAuthorization();
    ASSERT_TRUE(waitUntil([&] { return manager.isLibraryReady(); }));
    const auto paths = [&manager] {
        zo::vekit::SimplePtrArray<zo::kesk::SongProcessEntry*> items;
        manager.getSongItems(items);
        std::vector<std::string> names;
        for (const auto* item : items) {
            names.push_back(std::filesystem::path(item->m_filePath.toStdString()).filename().string());
        }
        return names;
    };

    // Nothing changed: nothing is scanned.
    manager.requestRescan();
    EXPECT_FALSE(waitUntil([&] { return manager.hasLibraryChanged(); }, std::chrono::milliseconds(400)));

    // Renamed: the counts stay, the scan sees the new name.
    std::filesystem::rename(music / "b.mp3", music / "c.mp3");
    manager.requestRescan();
    ASSERT_TRUE(waitUntil([&] { return manager.hasLibraryChanged(); }));
    EXPECT_FALSE(manager.hasLibraryChanged());
    EXPECT_EQ(paths(), (std::vector<std::string> { "a.mp3", "c.mp3" }));

    addSong(music / "d.mp3");
    manager.requestRescan();
    ASSERT_TRUE(waitUntil([&] { return manager.hasLibraryChanged(); }));
    EXPECT_EQ(paths().size(), 3u);
}

TEST(SongLibMgr, PlaylistFoldersAreSkippedWithTheirItems)
{
    zo::kesk::MusicLibraryItem song;
    song.persistentID = 42;
    zo::kesk::MusicLibraryPlaylist folder { "Folder", 1, true, { song, song } };
    zo::kesk::MusicLibraryPlaylist list { "List", 2, false, { song } };
    std::vector<std::shared_ptr<zo::kesk::PlaylistData>> out;
    uint32_t total = 0;
    SongLibMgr::convertPlaylists({ folder, list }, out, total);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->m_name.toStdString(), "List");
    EXPECT_EQ(out[0]->m_id, 2u);
    EXPECT_EQ(total, 1u);
}

TEST(SongLibMgr, AMissingMusicFolderIsRefusedAccess)
{
    testing_support::ScratchFolder home;
    testing_support::LogCapture log;
    SongLibMgr manager(home / "no-music");
    manager.requestAuthorization();
    EXPECT_FALSE(manager.isAuthorized());
    // One whole line in the log, not run into the next one.
    ASSERT_TRUE(log.waitFor("Music folder not readable"));
    const std::vector<std::string> lines = log.take();
    const auto refused = std::find_if(lines.begin(), lines.end(),
        [](const std::string& line) { return line.find("Music folder not readable") != std::string::npos; });
    ASSERT_NE(refused, lines.end());
    EXPECT_EQ(refused->back(), '\n');
    EXPECT_TRUE(manager.isLibraryReady());
    zo::vekit::SimplePtrArray<zo::kesk::SongProcessEntry*> entries;
    manager.getSongItems(entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(manager.getPlaylists().empty());
}

// A song without a title tag is named by its file, and file names from other
// systems are not UTF-8: one such name once made the saved catalog refused
// at the next start, leaving the library empty. Every scanned track is
// still there after a save and a restart, with its file's content key.
TEST(SongLibMgr, FileNamesThatAreNotUtf8SurviveASaveAndARestart)
{
    testing_support::ScratchFolder music;
    const std::vector<std::string> names = {
        "Caf\xE9 del Mar", // Latin-1
        "\x93\xFA\x96\x7B\x8C\xEA", // Shift-JIS
        "tab\there \x01 bell\x07", // control characters
        "plain",
    };
    for (const std::string& name : names) {
        ASSERT_TRUE(testing_support::makeWav(music / (name + ".wav"), 0.5)); // no title tag
    }
    SongLibMgr manager(music.path());
    manager.requestAuthorization();
    ASSERT_TRUE(manager.isAuthorized());
    ASSERT_TRUE(waitUntil([&] { return manager.isLibraryReady(); }));
    zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> tracks;
    manager.getTrackProperties(tracks);
    ASSERT_EQ(tracks.count(), names.size());

    testing_support::ScratchFolder home;
    auto folders
        = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.path().c_str()), zo::vekit::String(""));
    {
        zo::kesk::AssetDatabaseLocal db;
        db.initialize(folders);
        for (const zo::kesk::AssetProperties* track : tracks) {
            auto* item = new zo::kesk::AssetItem(true);
            item->m_properties = *track;
            item->m_filename = zo::vekit::getFileName(track->m_title) + zo::vekit::String(".wav");
            db.addAsset(item);
        }
        db.save();
    }
    zo::kesk::AssetDatabaseLocal restarted;
    restarted.initialize(folders);
    ASSERT_TRUE(restarted.loadAssetList());
    EXPECT_EQ(restarted.assetCount() - 1, names.size()); // less the placeholder
    std::vector<std::string> titlesRead;
    for (int32_t index = 1; index <= static_cast<int32_t>(names.size()); ++index) {
        zo::kesk::AssetProperties read(false);
        ASSERT_TRUE(restarted.getAssetProperties(index, read));
        titlesRead.push_back(read.m_title.toStdString());
        // What finds the track again should its file move.
        EXPECT_TRUE(read.getContentKey().isKnown()) << read.m_title.toStdString();
    }
    std::sort(titlesRead.begin(), titlesRead.end());
    std::vector<std::string> expected;
    int notXmlText = 0;
    for (const zo::kesk::AssetProperties* track : tracks) {
        expected.push_back(zo::vekit::xmlText(track->m_title.toStdString()));
        notXmlText += zo::vekit::isXmlText(track->m_title.toStdString()) ? 0 : 1;
    }
    EXPECT_EQ(notXmlText, 3) << "the scan names songs by their raw file names";
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titlesRead, expected);
    EXPECT_TRUE(zo::vekit::isXmlText(testing_support::readFileBytes(folders->getCatalogPath().c_str())));
}

namespace {

std::map<std::string, zo::kesk::AssetProperties> tracksByName(SongLibMgr& manager)
{
    zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> tracks;
    manager.getTrackProperties(tracks);
    std::map<std::string, zo::kesk::AssetProperties> byName;
    for (const auto* track : tracks) {
        byName.emplace(std::filesystem::path(track->getFilePath().toStdString()).filename().string(), *track);
    }
    return byName;
}

} // namespace

// Each file's whole content is read once: a file the library knows at its
// path with the same content takes the library's digest unread; a file at a
// new path whose content key a known file shares is read before the scan is
// handed over; the others after it (all of them when nothing is known),
// handed over once. A scan that waits for the library's files stops without
// them.
// The track records a scan hands to the library's merge are copied on the
// scan thread: the first caller after the scan takes them whole, with the
// digests read after the scan; a later caller gets a copy of the same.
TEST(SongLibMgr, TheFirstCallerAfterAScanTakesItsTrackRecordsWithoutACopy)
{
    testing_support::ScratchFolder music;
    for (int i = 0; i < 4; ++i) {
        addSong(music / ("song" + std::to_string(i) + ".mp3"));
    }
    SongLibMgr manager(music.path());
    manager.requestAuthorization();
    ASSERT_TRUE(waitUntil([&] { return manager.isLibraryReady(); }));
    // A call into a list that already holds a record copies and leaves the
    // hand-over: it shows when the digests read after the scan are in.
    ASSERT_TRUE(waitUntil([&] {
        zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> look;
        look.add(new zo::kesk::AssetProperties(false));
        manager.getTrackProperties(look);
        bool all = look.count() == 5;
        for (size_t i = 1; i < look.count(); ++i) {
            all = all && look[i]->getFileDigest().isKnown();
        }
        return all;
    }));

    zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> taken;
    size_t allocations = 0;
    {
        testing_support::AllocationGuard guard;
        manager.getTrackProperties(taken);
        allocations = guard.count();
    }
    EXPECT_EQ(allocations, 0u) << "taken whole";
    zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> copied;
    manager.getTrackProperties(copied);
    ASSERT_EQ(taken.count(), 4u);
    ASSERT_EQ(copied.count(), 4u);
    for (size_t i = 0; i < taken.count(); ++i) {
        EXPECT_TRUE(taken[i]->getFileDigest().isKnown()) << "read after the scan";
        EXPECT_EQ(taken[i]->m_persistentID, copied[i]->m_persistentID);
        EXPECT_EQ(taken[i]->getFileDigest(), copied[i]->getFileDigest());
    }
}

TEST(SongLibMgr, ReadsEachFilesDigestOnceWhereTheLibraryHasNone)
{
    testing_support::ScratchFolder music;
    addSong(music / "known.mp3");
    addSong(music / "moved.mp3");
    music.write("new.mp3", testing_support::readFileBytes(songTemplate()) + "other");
    zo::kesk::KnownSongFiles known;
    zo::kesk::FileDigest stored;
    stored.bytes[0] = 0x5D;
    // A digest of this version: one without its format is read again.
    stored.format = 0x5D;
    {
        SongLibMgr first(music.path());
        first.requestAuthorization();
        ASSERT_TRUE(waitUntil([&] { return first.isLibraryReady(); }));
        const auto tracks = tracksByName(first);
        ASSERT_EQ(tracks.size(), 3u);
        // What a library that saw known.mp3 before, and moved.mp3 at another path, holds.
        known[tracks.at("known.mp3").m_persistentID] = { tracks.at("known.mp3").getContentKey(), stored };
        known[tracks.at("moved.mp3").m_persistentID + 1] = { tracks.at("moved.mp3").getContentKey(), stored };
        zo::kesk::KnownSongFiles late;
        ASSERT_TRUE(waitUntil([&] {
            late.merge(first.takeLateDigests());
            return late.size() == 3;
        }));
        for (const auto& [name, track] : tracks) {
            EXPECT_EQ(late.at(track.m_persistentID).key, track.getContentKey());
            EXPECT_TRUE(late.at(track.m_persistentID).digest.isKnown());
        }
        EXPECT_NE(
            late.at(tracks.at("known.mp3").m_persistentID).digest, late.at(tracks.at("new.mp3").m_persistentID).digest);
        EXPECT_EQ(
            tracksByName(first).at("new.mp3").getFileDigest(), late.at(tracks.at("new.mp3").m_persistentID).digest)
            << "the scan's items have it too";
        EXPECT_TRUE(first.takeLateDigests().empty()) << "once";
    }

    SongLibMgr next(music.path());
    next.awaitKnownFiles();
    next.requestAuthorization();
    EXPECT_FALSE(waitUntil([&] { return next.isLibraryReady(); }, std::chrono::milliseconds(200)))
        << "the digests wait for the library";
    next.setKnownFiles(known, nullptr);
    ASSERT_TRUE(waitUntil([&] { return next.isLibraryReady(); }));
    const auto tracks = tracksByName(next);
    EXPECT_EQ(tracks.at("known.mp3").getFileDigest(), stored) << "taken, not read";
    EXPECT_TRUE(tracks.at("moved.mp3").getFileDigest().isKnown());
    EXPECT_NE(tracks.at("moved.mp3").getFileDigest(), stored) << "read at once";
    zo::kesk::KnownSongFiles late;
    ASSERT_TRUE(waitUntil([&] {
        late.merge(next.takeLateDigests());
        return !late.empty();
    }));
    EXPECT_EQ(late.size(), 1u);
    EXPECT_EQ(late.count(tracks.at("new.mp3").m_persistentID), 1u);

    SongLibMgr stopped(music.path());
    stopped.awaitKnownFiles();
    stopped.requestAuthorization();
    stopped.stop(); // returns: the wait ends with the scan
}
