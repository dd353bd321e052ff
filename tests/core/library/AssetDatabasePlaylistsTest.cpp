/*
 * Exercises the playlist tree of AssetDatabaseLocal in memory and on disk. A scratch home folder
 * is set up for every test, and the database is initialized on it before the test body runs. The
 * tests create, rename, move, merge or delete nodes through the database, then compare the shared
 * PlaylistData objects with the files in the playlists folder. Nodes are addressed in three ways
 * that must not be mixed up: the 64-bit m_id, its hex text, and the smaller m_runningID.
 */
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/FileUtils.h"

namespace {

using namespace zo::kesk;
using library_test::ScratchHome;
using zo::vekit::String;

class Playlists : public ::testing::Test {
protected:
    void SetUp() override { db.initialize(home.folders); }

    std::size_t fileCount() const
    {
        zo::vekit::SimplePtrArray<String*> files;
        zo::vekit::listFiles(home.folders->getPlaylistsPath(), files);
        return files.count();
    }
    bool hasFile(const std::shared_ptr<PlaylistData>& node) const
    {
        return zo::vekit::fileExists(db.playlistFilePath(*node));
    }
    String idText(const std::shared_ptr<PlaylistData>& node) const { return String(idToText(node->m_id)); }

    // Declared before db, so it is built first and destroyed last; db is initialized with its
    // folders object.
    ScratchHome home;
    AssetDatabaseLocal db;
};

TEST_F(Playlists, ANewDatabaseHasTheRootFolder)
{
    const auto root = db.getRootFolder();
    EXPECT_EQ(db.getPlaylistDepth(root->m_runningID), 0);
    EXPECT_EQ(db.findItemByID(kRootPlaylistID)->m_node, root);
    EXPECT_FALSE(db.isPlaylistEditable(String("00000000423A35C7")));
    EXPECT_EQ(root->getUUIDString(), "11111111-1111-1111-1111-111111111111");
    EXPECT_EQ(db.getNowPlayingPlaylistID(), kNowPlayingRunningID);
}

TEST_F(Playlists, NamesAreMadeUniqueAmongTheirOwnKind)
{
    auto a = db.createPlaylist(String("Mix"), {}, 0);
    auto b = db.createPlaylist(String("Mix"), {}, 0);
    auto c = db.createPlaylist(String("Mix"), {}, 0);
    // Names are compared within one kind only, so a folder may be called "Mix" beside a playlist
    // "Mix" without getting a number.
    auto folder = db.createPlaylistFolder(String("Mix"), 0);
    EXPECT_EQ(a->m_name, String("Mix"));
    EXPECT_EQ(b->m_name, String("Mix 1"));
    EXPECT_EQ(c->m_name, String("Mix 2"));
    EXPECT_EQ(folder->m_name, String("Mix"));
    // The text form of an id has 16 hex digits; eight leading zeros mean that a newly created id
    // fits into 32 bits.
    EXPECT_EQ(idText(a).left(8), String("00000000"));
    EXPECT_TRUE(db.isPlaylistEditable(idText(a)));
    // Three playlists and one folder make four files; the root folder has none.
    EXPECT_EQ(fileCount(), 4u);

    EXPECT_TRUE(db.renamePlaylist(idText(b), String("Other")));
    // Renaming b has freed "Mix 1". The wanted "Mix" is still held by a, so c takes the lowest
    // free number and becomes "Mix 1" instead of keeping "Mix 2".
    EXPECT_TRUE(db.renamePlaylist(idText(c), String("Mix")));
    EXPECT_EQ(c->m_name, String("Mix 1"));
}

TEST_F(Playlists, AddMoveAndRemoveEntriesRewriteTheFile)
{
    std::vector<int32_t> indices;
    // The playlist calls below take the indices returned by addAsset, while the entries and the
    // file identify tracks by persistent id, hence both are needed.
    for (uint64_t id = 1; id <= 5; ++id) {
        auto* item = new AssetItem(true);
        item->m_properties.m_persistentID = id;
        indices.push_back(db.addAsset(item));
    }
    auto list = db.createPlaylist(String("List"), {}, 0);
    EXPECT_TRUE(db.addAssetsToPlaylist(idText(list), indices, true));
    // The target position comes first and the source second: the entry at 4 (id 5) goes to 1, so 1
    // 2 3 4 5 becomes 1 5 2 3 4. With the arguments the other way round the result would be 1 3 4
    // 5 2.
    EXPECT_TRUE(db.movePlaylistEntry(idText(list), 1, 4));
    std::vector<uint64_t> order;
    list->collectPersistentIDs(order);
    EXPECT_EQ(order, (std::vector<uint64_t> { 1, 5, 2, 3, 4 }));

    std::vector<std::shared_ptr<PlaylistData>> read;
    // Reading the file back shows that the edit reached the disk and not just the object in
    // memory.
    loadPlaylistFile(db.playlistFilePath(*list), read);
    ASSERT_EQ(read.size(), 1u);
    std::vector<uint64_t> stored;
    read[0]->collectPersistentIDs(stored);
    EXPECT_EQ(stored, order);

    // An entry is removed by its own id, not by its position or by the persistent id of its track.
    db.removePlaylistEntry(idText(list), list->m_items[0]->getID());
    EXPECT_EQ(list->m_items.size(), 4u);
}

TEST_F(Playlists, DeletingAFolderRemovesItsSubTreeAndRefusesTheRoot)
{
    auto folder = db.createPlaylistFolder(String("Folder"), 0);
    auto one = db.createPlaylist(String("One"), {}, folder->m_id);
    auto two = db.createPlaylist(String("Two"), {}, folder->m_id);
    auto keep = db.createPlaylist(String("Keep"), {}, 0);
    // Five nodes are the root and the four created here; there are four files because the root is
    // not stored.
    ASSERT_EQ(db.getPlaylists().size(), 5u);
    ASSERT_EQ(fileCount(), 4u);
    // The count includes the folder itself: 1 + 2 playlists = 3. The same three nodes must later
    // appear as deletion records.
    EXPECT_EQ(PlaylistData::countNodes(*folder->m_ownerItem), 3);

    db.deletePlaylist(folder->m_id);
    EXPECT_EQ(db.deletionTracker().records().size(), 3u);
    EXPECT_EQ(fileCount(), 1u);
    EXPECT_TRUE(hasFile(keep));
    EXPECT_EQ(db.getPlaylists().size(), 2u);
    EXPECT_EQ(db.getRootFolder()->m_items.size(), 1u);

    // From here on only the refused deletion of the root can log. It must leave the nodes and the
    // deletion records as they were.
    testing_support::LogCapture log;
    db.deletePlaylist(kRootPlaylistID);
    EXPECT_EQ(db.getPlaylists().size(), 2u);
    EXPECT_EQ(db.deletionTracker().records().size(), 3u);
    EXPECT_EQ(log.count("root folder"), 1);
}

TEST_F(Playlists, MovingANodeRefusesCyclesAndUnknownParents)
{
    auto outer = db.createPlaylistFolder(String("Outer"), 0);
    auto inner = db.createPlaylistFolder(String("Inner"), outer->m_id);
    auto list = db.createPlaylist(String("List"), {}, 0);

    // The new parent is the first argument and the node to move is the second. Putting outer below
    // inner would cut both off from the root in a closed loop.
    EXPECT_FALSE(db.movePlaylistNode(inner->m_id, outer->m_id)) << "into its own descendant";
    EXPECT_FALSE(db.movePlaylistNode(outer->m_id, outer->m_id)) << "into itself";
    EXPECT_FALSE(db.movePlaylistNode(0x7777, list->m_id)) << "unknown parent";
    EXPECT_FALSE(db.movePlaylistNode(list->m_id, outer->m_id)) << "a playlist is no folder";
    // The refused moves changed nothing: outer and list are still the two children of the root,
    // with inner inside outer.
    EXPECT_EQ(db.getRootFolder()->m_items.size(), 2u);
    EXPECT_EQ(list->m_parentID, kRootPlaylistID);

    EXPECT_TRUE(db.movePlaylistNode(inner->m_id, list->m_id));
    EXPECT_EQ(list->m_parentID, inner->m_id);
    EXPECT_EQ(db.getRootFolder()->m_items.size(), 1u);
    ASSERT_EQ(inner->m_items.size(), 1u);
    std::vector<int32_t> ancestors;
    ASSERT_TRUE(db.getPlaylistAncestors(list->m_runningID, ancestors));
    // The path runs from the outermost folder down to the node itself and leaves out the root. Its
    // length equals the depth: outer 1, inner 2, list 3, with the root at 0.
    EXPECT_EQ(ancestors, (std::vector<int32_t> { outer->m_runningID, inner->m_runningID, list->m_runningID }));
    EXPECT_EQ(db.getPlaylistDepth(list->m_runningID), 3);

    EXPECT_TRUE(db.movePlaylistNode(kRootPlaylistID, list->m_id));
    EXPECT_EQ(list->m_parentID, kRootPlaylistID);
    EXPECT_TRUE(inner->m_items.empty());
}

TEST_F(Playlists, MergeAttachesAndPrunes)
{
    auto own = db.createPlaylist(String("Own"), {}, 0);
    auto library = std::make_shared<PlaylistData>();
    library->m_id = 0x500;
    // No node here has this parent id, so the merge hangs the node below the root and rewrites
    // m_parentID to match.
    library->m_parentID = 4294967295u;
    std::vector<std::shared_ptr<PlaylistData>> incoming { library };
    db.mergePlaylists(incoming, false);
    EXPECT_EQ(library->m_parentID, kRootPlaylistID);
    EXPECT_EQ(db.getRootFolder()->m_items.size(), 2u);

    // A different object with the same id. The merge matches by id and copies the new name into
    // the object already in the tree, so pointers held elsewhere stay valid and the root gains no
    // third child.
    auto again = std::make_shared<PlaylistData>();
    again->m_id = 0x500;
    again->setName(String("Renamed"), false);
    std::vector<std::shared_ptr<PlaylistData>> second { again };
    db.mergePlaylists(second, false);
    EXPECT_EQ(library->m_name, String("Renamed")) << "the known object is updated in place";
    EXPECT_EQ(db.getRootFolder()->m_items.size(), 2u);

    // With true as second argument, merged nodes that are absent from the incoming list are
    // dropped. The locally created playlist stays although it is absent too.
    std::vector<std::shared_ptr<PlaylistData>> nothing;
    db.mergePlaylists(nothing, true);
    EXPECT_EQ(db.findPlaylistByID(0x500), nullptr);
    EXPECT_EQ(db.findPlaylistByID(own->m_id), own);
}

TEST_F(Playlists, NowPlayingChangesStampNothingAndWriteNothing)
{
    auto* item = new AssetItem(true);
    db.addAsset(item);
    // The same item twice gives two entries. Each removal below reads m_items[0] afresh, so the
    // first one must take a single entry and leave the other.
    db.getNowPlaying()->addTrack(item, false);
    db.getNowPlaying()->addTrack(item, false);
    const std::size_t files = fileCount();
    db.removeFromNowPlaying(db.getNowPlaying()->m_items[0]->getID());
    db.removePlaylistEntry(String(idToText(db.getNowPlaying()->m_id)), db.getNowPlaying()->m_items[0]->getID());
    EXPECT_TRUE(db.getNowPlaying()->m_items.empty());
    // Still the initial value after two additions and two removals by different calls.
    EXPECT_EQ(db.getNowPlaying()->getModificationTime(), minDateTime());
    EXPECT_EQ(fileCount(), files);
    db.clearNowPlaying();
    EXPECT_EQ(db.getNowPlayingPlaylistID(), 0);
    EXPECT_EQ(idToText(db.getNowPlaying()->m_id), "0000000000000000");
}

TEST_F(Playlists, ResolvesEntriesFromFilesAndLeavesSelfReferencesAlone)
{
    auto* item = new AssetItem(true);
    item->m_properties.m_persistentID = 0xAB;
    db.addAsset(item);
    auto folder = std::make_shared<PlaylistData>();
    folder->m_id = 0x10;
    folder->setSortedIndexEnabled(true);
    // Entries start out as bare persistent ids. 0x20 names a playlist and 0xAB an asset; resolving
    // decides which, and fills in m_node or the asset.
    folder->addTrackByPersistentID(0x20, false, 1);
    folder->addTrackByPersistentID(0x10, false, 1); // lists itself: a damaged file
    auto list = std::make_shared<PlaylistData>();
    list->m_id = 0x20;
    list->m_parentID = 0x10;
    list->addTrackByPersistentID(0xAB, false, 1);
    list->addTrackByPersistentID(0xCD, false, 1);
    std::vector<std::shared_ptr<PlaylistData>> incoming { folder, list };
    db.mergePlaylists(incoming, false);
    testing_support::LogCapture log;
    // Must follow the merge, because entries can only be linked to nodes the database already
    // knows.
    db.resolveAllPlaylistItems();
    EXPECT_EQ(folder->m_items[0]->m_node, list);
    EXPECT_EQ(folder->m_items[1]->m_node, nullptr);
    EXPECT_EQ(list->m_items[0]->getAsset(), item);
    EXPECT_EQ(list->m_items[1]->getAsset(), nullptr);
    // Two entries stay unlinked, yet just one such message is logged.
    EXPECT_EQ(log.count("Can't find asset with ZoUuid"), 1);
    // The folder and its playlist. The entry naming the folder itself is not followed, which would
    // otherwise never end, and the deletion below depends on that as well.
    EXPECT_EQ(PlaylistData::countNodes(*db.findItemByID(0x10)), 2);
    db.deletePlaylist(0x10);
    EXPECT_EQ(db.getPlaylists().size(), 1u);
}

TEST_F(Playlists, RunningIDsComeBackAfterAnImport)
{
    auto list = db.createPlaylist(String("List"), {}, 0);
    const int32_t running = list->m_runningID;
    // Has to run while the running ids are still right: it records them so that the later restore
    // can find them again. The 999 stands for the number a node might get in between.
    db.indexPlaylistsByUUID();
    list->m_runningID = 999;
    db.restorePlaylistRunningIDs(true);
    EXPECT_EQ(list->m_runningID, running);
}

} // namespace
