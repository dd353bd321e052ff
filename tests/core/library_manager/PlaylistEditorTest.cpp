#include "core/library_manager/PlaylistEditor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/database/AssetList.h"
#include "core/library/records/LibraryUuid.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"

namespace zo::kesk {
namespace {

using zo::vekit::String;

String idText(const std::shared_ptr<PlaylistData>& node)
{
    return String(idToText(node->m_id));
}

// A local database with five tracks, a folder "Crates" and two playlists
// ("Warm Up" holding the five tracks, "Peak"), and the browser lists the
// editor finds by id.
struct EditorFixture {
    testing_support::ScratchFolder home;
    std::shared_ptr<DirectoryMap> folders = std::make_shared<DirectoryMap>(String(home.path()), String());
    std::shared_ptr<AssetDatabaseLocal> database = std::make_shared<AssetDatabaseLocal>();
    std::map<int32_t, std::unique_ptr<AssetList>> lists;
    PlaylistEditor editor;
    std::shared_ptr<PlaylistData> crates, warmUp, peak;
    std::vector<int32_t> tracks;

    EditorFixture()
    {
        database->initialize(folders);
        for (uint64_t id = 1; id <= 5; ++id) {
            auto* item = new AssetItem(true);
            item->m_properties.m_persistentID = id;
            item->m_properties.m_title = String(("Track " + std::to_string(id)).c_str());
            tracks.push_back(database->addAsset(item));
        }
        crates = database->createPlaylistFolder(String("Crates"), 0);
        warmUp = database->createPlaylist(String("Warm Up"), tracks, 0);
        peak = database->createPlaylist(String("Peak"), {}, 0);
        editor = PlaylistEditor(
            [this](int32_t id) {
                const auto found = lists.find(id);
                return found != lists.end() ? found->second.get() : nullptr;
            },
            database);
    }

    AssetList& list(int32_t id)
    {
        auto& slot = lists[id];
        slot = std::make_unique<AssetList>();
        slot->m_id = static_cast<uint32_t>(id);
        return *slot;
    }

    // Appends a row and answers its row index.
    static int32_t addRow(AssetList& list, int32_t resid, int32_t restype, const String& key)
    {
        AssetListRowData row(resid, restype);
        row.m_key = key;
        row.m_detail = key;
        list.addEntry(row);
        AssetListEntry* entry = nullptr;
        list.getEntry(static_cast<int>(list.count()) - 1, entry);
        return entry->m_rowIndex;
    }
    static int32_t addNodeRow(AssetList& list, const std::shared_ptr<PlaylistData>& node)
    {
        return addRow(
            list, node->m_runningID, node->isFolder() ? kResTypeFolderRow : kResTypePlaylistRow, idText(node));
    }

    std::vector<uint64_t> order(const std::shared_ptr<PlaylistData>& node) const
    {
        std::vector<uint64_t> ids;
        node->collectPersistentIDs(ids);
        return ids;
    }
};

TEST(PlaylistEditor, EditsSetTheChangedFlagAndNodeMovesDoNot)
{
    EditorFixture f;
    EXPECT_TRUE(f.editor.hasChanged()) << "changes are pending from the start";
    AssetList& playlists = f.list(1);
    const int32_t cratesRow = EditorFixture::addNodeRow(playlists, f.crates);
    const int32_t warmUpRow = EditorFixture::addNodeRow(playlists, f.warmUp);
    const int32_t peakRow = EditorFixture::addNodeRow(playlists, f.peak);
    const std::size_t playlistCount = f.database->getPlaylists().size();

    struct Case {
        const char* name;
        std::function<void()> edit;
        bool changed;
        std::function<bool()> done;
    };
    const Case cases[] = {
        { "reorder", [&] { f.editor.movePlaylistEntry(1, warmUpRow, 0, 4); }, true,
            [&] {
                return f.order(f.warmUp) == std::vector<uint64_t> { 5, 1, 2, 3, 4 };
            } },
        { "add",
            [&] {
                f.editor.addAssetsToPlaylist(1, peakRow, { 2u, 3u });
            },
            true,
            [&] {
                return f.order(f.peak) == std::vector<uint64_t> { 2, 3 };
            } },
        { "rename", [&] { f.editor.renamePlaylist(1, AssetResID(f.peak->m_runningID, 4), String("Peak Time")); }, true,
            [&] { return f.peak->m_name == "Peak Time"; } },
        { "create", [&] { f.editor.createPlaylist(String("New"), { 1u }, f.crates->m_id); }, true,
            [&] { return f.database->getPlaylists().size() == playlistCount + 1; } },
        { "create folder", [&] { f.editor.createPlaylistFolder(String("Box"), 0); }, true,
            [&] { return f.database->getPlaylists().size() == playlistCount + 2; } },
        { "move nodes",
            [&] {
                f.editor.movePlaylistNodes(1, 1, cratesRow, { uint32_t(peakRow), 999u });
            },
            false, [&] { return f.peak->m_parentID == f.crates->m_id; } },
        { "delete", [&] { f.editor.deletePlaylist(1, warmUpRow, f.folders); }, true,
            [&] { return f.database->findPlaylistByID(f.warmUp->m_id) == nullptr; } },
        // Unknown lists and rows change nothing.
        { "reorder unknown row", [&] { f.editor.movePlaylistEntry(1, 999, 0, 1); }, false, [] { return true; } },
        { "add to unknown list", [&] { f.editor.addAssetsToPlaylist(7, peakRow, { 1u }); }, false,
            [&] { return f.order(f.peak).size() == 2; } },
        { "rename unknown row", [&] { f.editor.renamePlaylist(1, AssetResID(999, 4), String("X")); }, false,
            [] { return true; } },
        { "delete unknown row", [&] { f.editor.deletePlaylist(1, 999, f.folders); }, false, [] { return true; } },
        { "remove unknown row", [&] { f.editor.removePlaylistEntry(1, 999); }, false, [] { return true; } },
    };
    for (const Case& c : cases) {
        f.editor.setChanged(0);
        c.edit();
        EXPECT_EQ(f.editor.hasChanged(), c.changed) << c.name;
        EXPECT_TRUE(c.done()) << c.name;
    }
}

TEST(PlaylistEditor, NodeMovesNeedATargetFolder)
{
    EditorFixture f;
    AssetList& source = f.list(1);
    const int32_t peakRow = EditorFixture::addNodeRow(source, f.peak);
    const int32_t warmUpRow = EditorFixture::addNodeRow(source, f.warmUp);
    AssetList& target = f.list(2);
    const int32_t cratesRow = EditorFixture::addNodeRow(target, f.crates);

    f.editor.movePlaylistNodes(1, 3, cratesRow, { uint32_t(peakRow) }); // target list unknown
    f.editor.movePlaylistNodes(1, 2, 999, { uint32_t(peakRow) }); // target row unknown
    EXPECT_EQ(f.peak->m_parentID, kRootPlaylistID);

    f.editor.movePlaylistNodes(1, 2, cratesRow, { uint32_t(warmUpRow), uint32_t(peakRow) });
    EXPECT_EQ(f.warmUp->m_parentID, f.crates->m_id);
    EXPECT_EQ(f.peak->m_parentID, f.crates->m_id);
    ASSERT_EQ(f.crates->m_items.size(), 2u);
    EXPECT_EQ(f.crates->m_items[0]->getPlaylist(), f.warmUp) << "moved in row order";
}

TEST(PlaylistEditor, RenameNamesItsRowByResourceIdAndTakesTheFirst)
{
    EditorFixture f;
    AssetList& rows = f.list(1);
    // Two rows with one resource id: the first in list order wins.
    EditorFixture::addRow(rows, 42, kResTypePlaylistRow, idText(f.peak));
    EditorFixture::addRow(rows, 42, kResTypePlaylistRow, idText(f.warmUp));
    f.editor.renamePlaylist(1, AssetResID(42, kResTypePlaylistRow), String("Renamed"));
    EXPECT_EQ(f.peak->m_name, "Renamed");
    EXPECT_EQ(f.warmUp->m_name, "Warm Up");
}

TEST(PlaylistEditor, EditableAnswersTrueForReleasedListsAndFalseForTheRoot)
{
    EditorFixture f;
    AssetList& tree = f.list(1);
    f.database->buildList(17, tree, 0, String(), false, nullptr);
    AssetListEntry* rootRow = nullptr;
    ASSERT_TRUE(tree.getEntry(0, rootRow));
    ASSERT_EQ(rootRow->m_key, String(idToText(kRootPlaylistID)));
    const int32_t cratesRow = EditorFixture::addNodeRow(tree, f.crates);

    EXPECT_FALSE(f.editor.isPlaylistEditable(1, rootRow->m_rowIndex));
    EXPECT_TRUE(f.editor.isPlaylistEditable(1, cratesRow));
    EXPECT_TRUE(f.editor.isPlaylistEditable(1, 999)) << "unknown row";
    EXPECT_TRUE(f.editor.isPlaylistEditable(2, 0)) << "released list";
}

TEST(PlaylistEditor, RemovesEntriesFromThePlaylistTheListShows)
{
    EditorFixture f;
    AssetList& entries = f.list(5);
    f.database->buildList(9, entries, f.warmUp->m_runningID, String(), false, nullptr);
    entries.m_title = idText(f.warmUp);
    ASSERT_EQ(entries.count(), 5u);
    AssetListEntry* second = nullptr;
    ASSERT_TRUE(entries.getEntry(1, second));
    f.editor.setChanged(0);
    f.editor.removePlaylistEntry(5, second->m_rowIndex);
    EXPECT_EQ(f.order(f.warmUp), (std::vector<uint64_t> { 1, 3, 4, 5 }));
    EXPECT_TRUE(f.editor.hasChanged());
}

TEST(PlaylistEditor, ListIdZeroRemovesFromNowPlayingOnlyWhileItsRunningIdIsZero)
{
    EditorFixture f;
    const auto nowPlaying = f.database->getNowPlaying();
    ASSERT_TRUE(nowPlaying);
    nowPlaying->addTrack(f.database->assetAt(f.tracks[0]), false);
    nowPlaying->addTrack(f.database->assetAt(f.tracks[1]), false);
    const int entryID = nowPlaying->m_items[0]->getID();
    f.editor.setChanged(0);

    ASSERT_NE(f.database->getNowPlayingPlaylistID(), 0);
    f.editor.removePlaylistEntry(0, entryID);
    EXPECT_EQ(nowPlaying->m_items.size(), 2u);

    nowPlaying->m_runningID = 0;
    f.editor.removePlaylistEntry(0, entryID);
    EXPECT_EQ(nowPlaying->m_items.size(), 1u);
    EXPECT_FALSE(f.editor.hasChanged()) << "Now Playing is not part of the collection";

    // A list with id 0 is searched first and wins over "Now Playing".
    f.list(0);
    f.editor.removePlaylistEntry(0, nowPlaying->m_items[0]->getID());
    EXPECT_EQ(nowPlaying->m_items.size(), 1u);
}

// The browser's list of the queue (type 20) has no title: a drag in it and a
// row's delete act on "Now Playing" itself, so that the queue shown again,
// and the automatic player, take the new order. None of it is a change of
// the collection, and no file is written.
TEST(PlaylistEditor, TheQueuesListMovesAndRemovesInNowPlaying)
{
    EditorFixture f;
    const auto nowPlaying = f.database->getNowPlaying();
    ASSERT_TRUE(nowPlaying);
    for (int k = 0; k < 3; ++k) {
        nowPlaying->addTrack(f.database->assetAt(f.tracks[static_cast<std::size_t>(k)]), false);
    }
    AssetList& queue = f.list(7);
    queue.m_type = PlaylistEditor::kNowPlayingListType;
    f.database->buildList(PlaylistEditor::kNowPlayingListType, queue, 0, String(), false, nullptr);
    ASSERT_EQ(queue.count(), 3u);
    EXPECT_TRUE(f.editor.isNowPlayingList(7));
    EXPECT_FALSE(f.editor.isNowPlayingList(8)) << "an unknown list";
    f.editor.setChanged(0);

    struct Case {
        const char* what;
        std::function<bool()> act;
        bool moved;
        std::vector<uint64_t> order;
    };
    const Case cases[] = {
        { "the first row dragged two rows down", [&] { return f.editor.movePlaylistEntry(7, -1, 2, 0); }, true,
            { 2, 3, 1 } },
        { "a drag to a place past the end", [&] { return f.editor.movePlaylistEntry(7, -1, 3, 0); }, false,
            { 2, 3, 1 } },
        { "a drag from a negative place", [&] { return f.editor.movePlaylistEntry(7, -1, 0, -1); }, false,
            { 2, 3, 1 } },
        { "the first row deleted",
            [&] {
                AssetListEntry* row = nullptr;
                f.database->buildList(PlaylistEditor::kNowPlayingListType, f.list(7), 0, String(), false, nullptr);
                f.lists[7]->m_type = PlaylistEditor::kNowPlayingListType;
                f.lists[7]->getEntry(0, row);
                f.editor.removePlaylistEntry(7, row->m_rowIndex);
                return false;
            },
            false, { 3, 1 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.act(), c.moved) << c.what;
        EXPECT_EQ(f.order(nowPlaying), c.order) << c.what;
    }
    EXPECT_FALSE(f.editor.hasChanged()) << "the queue is not part of the collection";
    EXPECT_EQ(f.order(f.warmUp), (std::vector<uint64_t> { 1, 2, 3, 4, 5 })) << "no playlist was touched";

    f.database->clearNowPlaying();
    EXPECT_FALSE(f.editor.movePlaylistEntry(7, -1, 1, 0)) << "an empty queue moves nothing";
}

TEST(PlaylistEditor, DeletingAPlaylistRowRemovesItsFile)
{
    EditorFixture f;
    const std::string file = std::string(f.folders->getPlaylistsPath().c_str()) + "/" + idToText(f.peak->m_id) + ".xml";
    ASSERT_TRUE(zo::vekit::fileExists(String(file)));
    AssetList& playlists = f.list(1);
    const int32_t peakRow = EditorFixture::addNodeRow(playlists, f.peak);
    f.editor.deletePlaylist(1, peakRow, f.folders);
    EXPECT_FALSE(zo::vekit::fileExists(String(file)));
    EXPECT_EQ(f.database->findPlaylistByID(f.peak->m_id), nullptr);
}

TEST(PlaylistEditor, CraftedRowsDeleteNothing)
{
    EditorFixture f;
    const std::string victim = f.home / "Documents/victim.xml";
    std::ofstream(victim) << "<keep/>";
    const std::string warmUpFile
        = std::string(f.folders->getPlaylistsPath().c_str()) + "/" + idToText(f.warmUp->m_id) + ".xml";
    ASSERT_TRUE(zo::vekit::fileExists(String(warmUpFile)));
    AssetList& rows = f.list(1);
    struct Case {
        int32_t restype;
        String key;
    };
    // An artist row's key is tag text from the user's files; album rows
    // carry an album id; playlist rows must carry an id text.
    const Case cases[] = {
        { kResTypeArtistRow, String("../../victim") },
        { kResTypeArtistRow, idText(f.warmUp) },
        { kResTypeAlbumRow, idText(f.warmUp) },
        { kResTypePlaylistRow, String("../../victim") },
        { kResTypeFolderRow, String("/tmp/x") },
        { kResTypePlaylistRow, String(idToText(f.warmUp->m_id) + "/../../../victim") },
    };
    const std::size_t playlistCount = f.database->getPlaylists().size();
    for (const Case& c : cases) {
        testing_support::LogCapture log;
        const int32_t row = EditorFixture::addRow(rows, 7, c.restype, c.key);
        f.editor.setChanged(0);
        f.editor.deletePlaylist(1, row, f.folders);
        EXPECT_FALSE(f.editor.hasChanged()) << c.key.c_str();
        EXPECT_EQ(log.count("nothing deleted"), 1) << c.key.c_str();
        EXPECT_TRUE(zo::vekit::fileExists(String(victim))) << c.key.c_str();
        EXPECT_TRUE(zo::vekit::fileExists(String(warmUpFile))) << c.key.c_str();
        EXPECT_EQ(f.database->getPlaylists().size(), playlistCount) << c.key.c_str();
    }
}

TEST(PlaylistEditor, SortModesAreKeptPerPlaylist)
{
    EditorFixture f;
    AssetList& entries = f.list(3);
    entries.m_ownerKey = f.warmUp->m_id;
    EXPECT_EQ(f.editor.getSortMode(3), 0);
    f.editor.setSortMode(3, 32);
    EXPECT_EQ(f.editor.getSortMode(3), 32);
    EXPECT_EQ(f.warmUp->m_sortMode, 32u);
    EXPECT_EQ(f.editor.getSortMode(4), 0) << "unknown list";
    f.editor.setSortMode(4, 7);
    EXPECT_EQ(f.peak->m_sortMode, 0u);
}

TEST(PlaylistEditor, NothingHappensOnceTheDatabaseIsGone)
{
    EditorFixture f;
    AssetList& playlists = f.list(1);
    const int32_t peakRow = EditorFixture::addNodeRow(playlists, f.peak);
    playlists.m_ownerKey = f.peak->m_id;
    f.editor.setSortMode(1, 5);
    const auto peak = f.peak;
    f.database.reset();
    f.editor.setChanged(0);
    f.editor.renamePlaylist(1, AssetResID(peak->m_runningID, kResTypePlaylistRow), String("Gone"));
    f.editor.addAssetsToPlaylist(1, peakRow, { 1u });
    f.editor.createPlaylist(String("Gone"), {}, 0);
    f.editor.deletePlaylist(1, peakRow, f.folders);
    f.editor.removePlaylistEntry(1, peakRow);
    EXPECT_FALSE(f.editor.hasChanged());
    EXPECT_EQ(peak->m_name, "Peak");
    EXPECT_FALSE(f.editor.isPlaylistEditable(1, peakRow));
    EXPECT_EQ(f.editor.getSortMode(1), 0);
}

TEST(PlaylistEditor, AnUnsetListLookupThrows)
{
    EditorFixture f;
    PlaylistEditor unbound(PlaylistEditor::ListLookup(), f.database);
    EXPECT_THROW(unbound.movePlaylistEntry(1, 1, 0, 1), std::bad_function_call);
    EXPECT_TRUE(unbound.hasChanged());
}

} // namespace
} // namespace zo::kesk
