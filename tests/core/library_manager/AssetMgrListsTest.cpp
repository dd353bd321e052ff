/*
 * Drives a real asset manager over a scratch home and checks the lists it hands out: search
 * results, SoundCloud pages, child lists of tapped rows, history, sorting and release. Tests put
 * tracks and playlists into the database, ask the manager for a list by type, text or parent row,
 * and then read its rows back as ids or detail texts. The fixed lists are rebuilt with
 * recreateFixedLists after the database was filled. Rows are addressed by row number, which
 * rowNumberAt looks up from a position in the list. The history test also holds a background read
 * to prove that callers do not wait for it.
 */
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/library/files/AssetDirReader.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/SoundCloudAssetManager.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/library_manager/AssetMgrTestSupport.h"

namespace zo::kesk {
namespace {

using asset_mgr_test::details;
using asset_mgr_test::resIDs;
using asset_mgr_test::rowNumberAt;
using asset_mgr_test::ScratchHome;
using asset_mgr_test::ToggleScope;
using asset_mgr_test::TrackSpec;
using zo::vekit::String;

// The first number is the resid, the second the restype. Both section headings of a search carry
// this same id, so only the detail text tells local results from SoundCloud results.
const AssetResID kLocalResults(9, 23);
// The row a SoundCloud list shows while results are still pending. It goes away once results or a
// final message arrive.
const AssetResID kLoading(10, 23);

// A started manager with the real SoundCloud store and no client.
struct Lists {
    // Declared before the manager so that it is destroyed after it: members are destroyed in
    // reverse order, and the manager was initialized with these folders.
    ScratchHome home;
    AssetMgr mgr { nullptr };

    Lists() { mgr.initialize(home.folders); }

    // Returns the new track's id, which the tests use as the resid of an AssetResID with restype
    // 1.
    int32_t add(const TrackSpec& spec) { return mgr.database()->addAsset(asset_mgr_test::makeTrack(spec)); }

    // Persistent ids count up from 0x1000, so the matching tracks stay distinct from each other
    // and from the 0x99 track added beside them.
    void addMatching(int count, const char* word)
    {
        for (int i = 0; i < count; ++i) {
            add({ word, "Artist", "Album", 120, uint64_t(0x1000 + i) });
        }
    }
};

// A "More" row appears only when it stands for at least two hidden tracks. Six matches give a
// heading, four tracks and the More row; five matches show all five tracks, which takes up just as
// many rows. Without SoundCloud there are no headings and no limit.
TEST(AssetMgrLists, SearchSectionsShowFourRowsAndMoreFromSixMatches)
{
    struct Case {
        int matches;
        bool soundCloud;
        std::vector<AssetResID> rows;
    };
    const AssetResID track(0, 1); // resid compared apart
    const std::vector<Case> cases = {
        { 6, true, { kLocalResults, track, track, track, track, AssetResID(0, 15), kLocalResults, kLoading } },
        { 5, true, { kLocalResults, track, track, track, track, track, kLocalResults, kLoading } },
        { 0, true, { kLocalResults, kLoading } },
        { 6, false, { track, track, track, track, track, track } },
    };
    for (const Case& c : cases) {
        // The feature is switched before the manager is built, so each case starts a manager that
        // already sees its setting.
        ToggleScope toggles({ { kFeatureSoundcloud, c.soundCloud } });
        Lists l;
        l.addMatching(c.matches, "Needle");
        l.add({ "Other", "Someone", "Else", 120, 0x99 });
        l.mgr.recreateFixedLists();
        const int32_t id = l.mgr.createSearchList(0, String("needle"));
        const auto rows = resIDs(l.mgr, id);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.matches << " " << c.soundCloud;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].restype, c.rows[i].restype) << c.matches << " row " << i;
            if (c.rows[i].restype != 1) {
                EXPECT_EQ(rows[i].resid, c.rows[i].resid) << c.matches << " row " << i;
            }
        }
        const auto texts = details(l.mgr, id);
        if (c.soundCloud) {
            // With no local match the local heading is left out. The list is then two rows long,
            // and its first row is also the one before the loading row.
            EXPECT_EQ(texts.front(), c.matches > 0 ? "Local Results" : "SoundCloud Results");
            EXPECT_EQ(texts[texts.size() - 2], "SoundCloud Results");
        }
        // Index 5 follows the heading at 0 and the four tracks at 1 to 4.
        if (c.matches == 6 && c.soundCloud) {
            EXPECT_EQ(texts[5], "More Tracks...");
        }
        // The section's filtered copy is gone again: the search list is the newest list.
        EXPECT_EQ(l.mgr.lists().count(), 5u);
    }
}

// The same results are shown in two ways: a search list cuts them to four rows and a More row,
// while a list made by text for type 11 takes every track.
TEST(AssetMgrLists, SoundCloudSearchResultsFillFourRowsAndMoreOrAWholeTrackList)
{
    ToggleScope toggles({ { kFeatureSoundcloud, true } });
    Lists l;
    l.mgr.recreateFixedLists();
    std::vector<AssetResID> results;
    for (int32_t i = 1; i <= 7; ++i) {
        results.push_back(AssetResID(i, 11));
    }
    // Restype 14 differs from the tracks' 11, so these eight results still count as seven tracks
    // in the full list below.
    results.insert(results.begin() + 2, AssetResID(5, 14)); // a user among the tracks is not counted

    const int32_t search = l.mgr.createSearchList(0, String("nothing local"));
    EXPECT_EQ(l.mgr.fillSoundCloudTracksList(results, search), search);
    // Nothing matched locally, so the SoundCloud heading comes first. The loading row has gone,
    // and three of the seven tracks are behind the More row.
    EXPECT_EQ(details(l.mgr, search),
        (std::vector<std::string> { "SoundCloud Results", "", "", "", "", "More SoundCloud Tracks..." }));
    // This More row has restype 19, where the one for local tracks has 15, so the two can be told
    // apart when tapped.
    EXPECT_EQ(resIDs(l.mgr, search).back(), AssetResID(0, 19));

    // Type 11 asks for SoundCloud tracks, but the list made reports type 1 and holds just the
    // loading row until results come.
    const int32_t byTitle = l.mgr.createListByText(String("title"), 11);
    uint32_t type = 0;
    ASSERT_TRUE(l.mgr.getListType(byTitle, type));
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(resIDs(l.mgr, byTitle), std::vector<AssetResID> { kLoading });
    l.mgr.fillSoundCloudTracksList(results, byTitle);
    EXPECT_EQ(l.mgr.getListSize(byTitle), 7u) << "the loading row went, every track came";

    // An unknown id gets a new search list of its own.
    const int32_t fresh = l.mgr.fillSoundCloudTracksList(results, 999);
    EXPECT_NE(fresh, 999);
    // One row fewer than the search list filled above.
    EXPECT_EQ(l.mgr.getListSize(fresh), 5u);
}

// The last argument of appendSoundCloudResults says whether more pages are pending. It decides
// what an empty page means: still loading, or finished with nothing found.
TEST(AssetMgrLists, SoundCloudPagesEndInAMessageALoadingRowOrGenres)
{
    ToggleScope toggles({ { kFeatureSoundcloud, true } });
    Lists l;
    const int32_t liked = l.mgr.createList(24);
    EXPECT_EQ(resIDs(l.mgr, liked), std::vector<AssetResID> { kLoading });
    EXPECT_EQ(l.mgr.appendSoundCloudResults(liked, {}, true), liked);
    EXPECT_EQ(resIDs(l.mgr, liked), std::vector<AssetResID> { kLoading }) << "more pending: still loading";
    l.mgr.appendSoundCloudResults(liked, {}, false);
    // The same empty page, now with nothing pending, swaps the loading row for a message row. It
    // shares restype 23 and differs in its resid.
    EXPECT_EQ(resIDs(l.mgr, liked), std::vector<AssetResID> { AssetResID(13, 23) });

    const int32_t explore = l.mgr.createList(26);
    l.mgr.appendSoundCloudResults(explore, { AssetResID(1, 13), AssetResID(2, 13), AssetResID(3, 13) }, false);
    // The "Genres" heading goes in after the first result, so three results make four rows. A
    // single result has nothing to put under the heading and gets none.
    EXPECT_EQ(details(l.mgr, explore), (std::vector<std::string> { "", "Genres", "", "" }));
    const int32_t single = l.mgr.createList(26);
    l.mgr.appendSoundCloudResults(single, { AssetResID(1, 13) }, false);
    EXPECT_EQ(resIDs(l.mgr, single), std::vector<AssetResID> { AssetResID(1, 13) });

    // An unknown list yields 0 here, whereas fillSoundCloudTracksList makes a new list for an
    // unknown id.
    EXPECT_EQ(l.mgr.appendSoundCloudResults(12345, { AssetResID(1, 11) }, false), 0);
}

// Follows each chain of taps through createSubList and checks the type of the child: 3 to 4 to 5
// for artists, 6 to 7 for albums, 8 to 9 for playlists and 18 to 19 for history.
TEST(AssetMgrLists, TappedRowsLeadToTheirChildTypes)
{
    Lists l;
    const int32_t a1 = l.add({ "One", "Band", "Zeta", 120, 0x11, 1 });
    const int32_t a2 = l.add({ "Two", "Band", "Alpha", 121, 0x12, 1 });
    // Different album ids put each track on an album of its own, which is why the album opened
    // below holds exactly one track.
    l.mgr.database()->assetAt(a1)->m_properties.setAlbumPersistentID(0xA1);
    l.mgr.database()->assetAt(a2)->m_properties.setAlbumPersistentID(0xA2);
    const auto playlist = l.mgr.database()->createPlaylist(String("Set"), { a1, a2 }, 0);
    // The session lists the tracks in the opposite order to the playlist, so the last check shows
    // that the session's own order is kept.
    l.mgr.fillCurrentSessionPlaylist({ AssetResID(a2, 1), AssetResID(a1, 1) });
    l.mgr.recreateFixedLists();

    // The type stays 0 when the list does not exist, which matches none of the expected types, so
    // a failed createSubList fails the check too.
    auto childType = [&](int32_t child) {
        uint32_t type = 0;
        l.mgr.getListType(child, type);
        return type;
    };
    // Artists -> albums of the artist -> its tracks.
    const int32_t artists = l.mgr.fixedListID(3);
    const int32_t albumsOfArtist = l.mgr.createSubList(artists, rowNumberAt(l.mgr, artists, 0));
    EXPECT_EQ(childType(albumsOfArtist), 4u);
    // Takes the first row of restype 2 with a nonzero resid. If there is none, the index stays -1
    // and the assertion stops the test before it is used as a row position.
    int albumRow = -1;
    const auto rows = resIDs(l.mgr, albumsOfArtist);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].restype == 2 && rows[i].resid != 0) {
            albumRow = static_cast<int>(i);
            break;
        }
    }
    ASSERT_GE(albumRow, 0);
    EXPECT_EQ(childType(l.mgr.createSubList(albumsOfArtist, rowNumberAt(l.mgr, albumsOfArtist, albumRow))), 5u);
    // All albums -> tracks of the album.
    const int32_t albums = l.mgr.fixedListID(6);
    const int32_t albumTracks = l.mgr.createSubList(albums, rowNumberAt(l.mgr, albums, 0));
    EXPECT_EQ(childType(albumTracks), 7u);
    EXPECT_EQ(l.mgr.getListSize(albumTracks), 1u);
    // Playlists of the root -> entries.
    const int32_t root = l.mgr.createList(8);
    const int32_t entries = l.mgr.createSubList(root, rowNumberAt(l.mgr, root, 0));
    EXPECT_EQ(childType(entries), 9u);
    EXPECT_EQ(l.mgr.getListSize(entries), 2u);
    // For a playlist row the entry id is the playlist's own id, not a track's.
    EXPECT_EQ(l.mgr.getListEntryID(root, rowNumberAt(l.mgr, root, 0)), playlist->m_id);
    AssetResID resolved;
    ASSERT_TRUE(l.mgr.resolveListRow(entries, rowNumberAt(l.mgr, entries, 0), resolved));
    EXPECT_EQ(resolved, AssetResID(a1, 1)) << "a playlist entry resolves to its track";
    EXPECT_FALSE(l.mgr.isNonTrackList(entries));
    EXPECT_TRUE(l.mgr.isNonTrackList(root));
    // History sessions -> the current session's entries.
    const int32_t history = l.mgr.createList(18);
    ASSERT_EQ(l.mgr.getListSize(history), 1u);
    const int32_t session = l.mgr.createSubList(history, rowNumberAt(l.mgr, history, 0));
    EXPECT_EQ(childType(session), 19u);
    EXPECT_EQ(resIDs(l.mgr, session), (std::vector<AssetResID> { AssetResID(a2, 1), AssetResID(a1, 1) }));

    EXPECT_EQ(l.mgr.createSubList(4242, 0), 0) << "an unknown parent";
}

TEST(AssetMgrLists, HiddenMissingEntriesMarkTheTappedListAndHistoryKeepsStandIns)
{
    Lists l;
    const int32_t kept = l.add({ "Kept", "", "", 120, 0x21 });
    const int32_t lost = l.add({ "Lost", "", "", 120, 0x22 });
    l.mgr.database()->createPlaylist(String("Set"), { kept, lost }, 0);
    l.mgr.database()->assetAt(lost)->m_properties.enableExtendedProperties(false); // now missing
    // Must be set before the child list is made, since the missing track is left out while that
    // list is filled: one of two entries remains.
    l.mgr.m_showMissingTracks = 0;
    const int32_t root = l.mgr.createList(8);
    const int32_t entries = l.mgr.createSubList(root, rowNumberAt(l.mgr, root, 0));
    EXPECT_EQ(l.mgr.getListSize(entries), 1u);
    // The flag lands on the list that was tapped, not on the child that lacks the row.
    EXPECT_TRUE(l.mgr.isListFlagSet(root));
    EXPECT_FALSE(l.mgr.isListFlagSet(entries));

    // A past session whose track left the library shows a stand-in with its texts.
    auto session = std::make_shared<PlaylistData>();
    session->setName(String("Friday"), false);
    session->m_id = 0x5E55;
    session->m_parentID = kRootPlaylistID;
    // No track in this library has persistent id 0x77, so the texts stored with the entry are the
    // only source for the title checked below.
    session->addTrackByPersistentIDWithTexts(0x77, String("Gone Song"), String("Gone Artist"), false, 1);
    l.mgr.database()->getHistoryPlaylists().push_back(session);
    const int32_t history = l.mgr.createList(18);
    const int32_t child = l.mgr.createSubList(history, rowNumberAt(l.mgr, history, 0));
    const auto rows = resIDs(l.mgr, child);
    ASSERT_EQ(rows.size(), 1u);
    AssetProperties standIn(false);
    ASSERT_TRUE(l.mgr.getAssetProperties(rows[0], standIn));
    EXPECT_EQ(standIn.m_title.toStdString(), "Gone Song");
    EXPECT_TRUE(standIn.lacksExtendedProperties());
}

// The history folder (hundreds of sets after a few years) is read again on a
// thread of its own once it went stale (a scan removed tracks, a killed set
// was given back): a history list made while the read is held comes at
// once, with the sets as read before, and a later one shows the new set.
TEST(AssetMgrLists, TheHistoryIsReadAgainWithoutHoldingTheCaller)
{
    Lists l;
    // Writes the set straight into the history folder, past the manager, so only a new read of the
    // folder can bring it into a list.
    auto writeSet = [&l](const char* name, time_t when) {
        auto set = std::make_shared<PlaylistData>();
        set->setName(String(name), false);
        set->m_globalTimeSecs = when;
        savePlaylistFile(String(l.home.folders->getHistoryPath().toStdString() + "/" + name + ".xml"), set);
    };
    const time_t now = std::time(nullptr);
    writeSet("First", now - 3600);
    l.mgr.m_historyReloadPending = 1;
    // The read finishes on another thread, so the list is made again until the first set shows.
    // Each attempt releases its list to leave none behind.
    ASSERT_TRUE(testing_support::waitUntil([&l] {
        l.mgr.stepHistoryRead();
        const int32_t list = l.mgr.createList(18);
        const bool read = l.mgr.getListSize(list) > 0;
        l.mgr.releaseList(list);
        return read;
    }));
    const int32_t before = l.mgr.createList(18);
    const std::size_t rowsBefore = l.mgr.getListSize(before);

    writeSet("Second", now - 1800);
    std::promise<void> release;
    // A shared future can be copied into the reader and waited on repeatedly. Once the promise is
    // set, later reads pass straight through.
    std::shared_future<void> released = release.get_future().share();
    l.mgr.dirReader()->setHistoryReader([released](const String& folder, time_t at) {
        released.wait();
        return AssetDirReader::readHistoryList(folder, at);
    });
    // Raised only after the blocking reader is in place, so that the next read is one the test can
    // hold.
    l.mgr.m_historyReloadPending = 1;
    // A caller held by the read is let go after a while, so that the test
    // fails instead of hanging.
    std::atomic<bool> returned { false };
    std::atomic<bool> stalled { false };
    // On a timeout the stalled flag is set before the read is let go, so the freed main thread is
    // sure to find it after joining.
    std::thread watchdog([&] {
        if (!testing_support::waitUntil([&] { return returned.load(); }, std::chrono::seconds(20))) {
            stalled = true;
            release.set_value();
        }
    });
    l.mgr.stepHistoryRead();
    const int32_t during = l.mgr.createList(18);
    returned = true;
    // Joined before the flag is read. If the watchdog already set the promise, the assertion
    // leaves the test here, because setting it a second time would throw.
    watchdog.join();
    ASSERT_FALSE(stalled.load()) << "the history list waited for the disk"; // released then
    EXPECT_EQ(l.mgr.getListSize(during), rowsBefore) << "the sets as read before";
    release.set_value();
    // No stepHistoryRead in this loop: the finished read has to reach new lists without another
    // step.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const int32_t list = l.mgr.createList(18);
        const bool grown = l.mgr.getListSize(list) > rowsBefore;
        l.mgr.releaseList(list);
        return grown;
    }));
}

// Mode 43 asks for the order stored with the playlist. A playlist without a stored mode falls back
// to its own entry order.
TEST(AssetMgrLists, SortAgainUsesTheStoredModeOfThePlaylist)
{
    Lists l;
    // Album order (Bee, Cee, Ay) differs from title order and from the playlist's own (Bee, Ay, Cee).
    const int32_t b = l.add({ "Bee", "", "Alpha", 120, 0x31 });
    const int32_t a = l.add({ "Ay", "", "Charlie", 120, 0x32 });
    const int32_t c = l.add({ "Cee", "", "Bravo", 120, 0x33 });
    const auto sorted = l.mgr.database()->createPlaylist(String("Sorted"), { b, a, c }, 0);
    l.mgr.database()->createPlaylist(String("Unsorted"), { b, a, c }, 0);
    // Stored before the root list and its children are made. Mode 32 is album order reversed:
    // Charlie, Bravo, Alpha, which gives Ay, Cee, Bee.
    l.mgr.database()->setPlaylistSortMode(String(idToText(sorted->m_id)), 32);
    const int32_t root = l.mgr.createList(8); // "Sorted" before "Unsorted"

    // Reads titles through resolveListRow, because the rows are playlist entries and have to be
    // turned into tracks before their properties can be fetched.
    auto titles = [&](int32_t list) {
        std::vector<std::string> out;
        for (int i = 0; i < static_cast<int>(l.mgr.getListSize(list)); ++i) {
            AssetResID row;
            l.mgr.resolveListRow(list, rowNumberAt(l.mgr, list, i), row);
            AssetProperties p(false);
            l.mgr.getAssetProperties(row, p);
            out.push_back(p.m_title.toStdString());
        }
        return out;
    };
    const int32_t first = l.mgr.createSubList(root, rowNumberAt(l.mgr, root, 0));
    l.mgr.sortList(first, 43, false);
    EXPECT_EQ(titles(first), (std::vector<std::string> { "Ay", "Cee", "Bee" })) << "album, reversed";
    EXPECT_EQ(l.mgr.getSortMode(first), 32);

    const int32_t second = l.mgr.createSubList(root, rowNumberAt(l.mgr, root, 1));
    EXPECT_EQ(l.mgr.getSortMode(second), 0);
    l.mgr.sortList(second, 43, false);
    EXPECT_EQ(titles(second), (std::vector<std::string> { "Bee", "Ay", "Cee" })) << "playlist order";
    // The list reports the mode actually applied, 41 for playlist order, and not the 43 that was
    // asked for.
    EXPECT_EQ(l.mgr.getSortMode(second), 41);
    l.mgr.sortList(second, 33, true);
    EXPECT_EQ(titles(second), (std::vector<std::string> { "Cee", "Bee", "Ay" }));
    // Mode 33 with the flag set sorts by title from the end and is reported as 34.
    EXPECT_EQ(l.mgr.getSortMode(second), 34);
}

// A released id must stay dead: because ids only count up, a caller that still holds an old one
// cannot reach a newer list by mistake.
TEST(AssetMgrLists, ListIdsCountUpAndReleasedListsAreGone)
{
    Lists l;
    l.add({ "One", "", "", 120, 0x41 });
    const int32_t first = l.mgr.createList(1);
    const int32_t second = l.mgr.createList(6);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(l.mgr.listExists(first), first);
    l.mgr.releaseList(first);
    EXPECT_EQ(l.mgr.listExists(first), 0);
    EXPECT_EQ(l.mgr.getListSize(first), 0u);
    EXPECT_EQ(l.mgr.createList(1), second + 1) << "ids are never reused";
    l.mgr.releaseList(first); // twice: nothing
    int32_t row = 0;
    AssetResID resID;
    // Position 5 is past the end of a list built from a single track, so the call reports failure.
    EXPECT_FALSE(l.mgr.getListEntry(second, 5, row, resID));
    EXPECT_EQ(l.mgr.getListEntryDetail(777, 1).toStdString(), "");
    // An unknown list has an empty text and counts as a list without tracks.
    EXPECT_TRUE(l.mgr.isNonTrackList(777));
}

} // namespace
} // namespace zo::kesk

namespace zo::kesk {
namespace {

// deletePlaylist is called on a row of the artists list. Such a row is no playlist, so neither a
// file nor the changed state may be touched, whatever its text says.
TEST(AssetMgrLists, DeletingThroughACraftedArtistRowRemovesNoFile)
{
    Lists l;
    // An artist tag that reads like a path from the playlists folder.
    l.add({ "Song", "../../catalog", "", 120, 0x51 });
    // Puts the catalog on disk first; without the file, the check that it survives would prove
    // nothing.
    l.mgr.saveDatabases();
    const std::string catalog = l.home.folders->getCatalogPath().toStdString();
    ASSERT_TRUE(std::filesystem::exists(catalog));
    l.mgr.recreateFixedLists();
    const int32_t artists = l.mgr.fixedListID(3);
    ASSERT_EQ(l.mgr.getListSize(artists), 1u);
    // Clears the changed state left by the setup, so that the last check sees only what
    // deletePlaylist does.
    l.mgr.setChanged(0);
    l.mgr.deletePlaylist(artists, rowNumberAt(l.mgr, artists, 0));
    EXPECT_TRUE(std::filesystem::exists(catalog));
    EXPECT_FALSE(l.mgr.hasChanged());
}

} // namespace
} // namespace zo::kesk

namespace zo::kesk {
namespace {

// Album rows (restype 2) and playlist entry rows (restype 5) have ids of their own; each resolver
// accepts just its own kind and gives back the track behind it.
TEST(AssetMgrLists, AlbumAndPlaylistEntryRowsResolveToTheirTracksForCoverArt)
{
    Lists l;
    const int32_t track = l.add({ "One", "Band", "Zeta", 120, 0x61, 1 });
    l.mgr.database()->assetAt(track)->m_properties.setAlbumPersistentID(0xA1B2);
    const auto playlist = l.mgr.database()->createPlaylist(String("Set"), { track }, 0);
    l.mgr.recreateFixedLists();

    // Starts with an id that no row has, so a match below proves that the call wrote the result.
    AssetResID out(7, 7);
    const int32_t albums = l.mgr.fixedListID(6);
    AssetResID album;
    int32_t row = 0;
    ASSERT_TRUE(l.mgr.getListEntry(albums, 0, row, album));
    ASSERT_EQ(album.restype, 2);
    EXPECT_TRUE(l.mgr.resolveAlbumResID(album, out));
    EXPECT_EQ(out, AssetResID(track, 1));

    const int32_t root = l.mgr.createList(8);
    const int32_t entries = l.mgr.createSubList(root, rowNumberAt(l.mgr, root, 0));
    AssetResID entry;
    ASSERT_TRUE(l.mgr.getListEntry(entries, 0, row, entry));
    ASSERT_EQ(entry.restype, 5);
    out = AssetResID();
    EXPECT_TRUE(l.mgr.resolvePlaylistEntryResID(entry, out));
    EXPECT_EQ(out, AssetResID(track, 1));
    // The same track, packed into 64 bits and looked up by row number instead of by entry id.
    EXPECT_EQ(l.mgr.getListEntryAsset(entries, row), AssetResID(track, 1).toUInt64());
    std::vector<int32_t> rows;
    EXPECT_TRUE(l.mgr.findRowsOfAsset(entries, entry, rows));
    EXPECT_EQ(rows, std::vector<int32_t> { row });

    // Rows of other types, and rows of no list, resolve to nothing.
    out = AssetResID(7, 7);
    EXPECT_FALSE(l.mgr.resolveAlbumResID(entry, out));
    EXPECT_FALSE(l.mgr.resolvePlaylistEntryResID(album, out));
    EXPECT_FALSE(l.mgr.resolvePlaylistEntryResID(AssetResID(9999, 5), out));
    // All three failed calls left the output as it was.
    EXPECT_EQ(out, AssetResID(7, 7));
    EXPECT_FALSE(l.mgr.playlistHasSoundCloudTracks(root, rowNumberAt(l.mgr, root, 0)));
    // Added to the playlist directly, without rebuilding the root list: the answer comes from the
    // playlist's present entries, not from a copy taken when the list was made.
    playlist->addTrackByPersistentID(0x1234, false, 11);
    EXPECT_TRUE(l.mgr.playlistHasSoundCloudTracks(root, rowNumberAt(l.mgr, root, 0)));
    EXPECT_TRUE(l.mgr.hasPlaylists());
}

// Text matches regardless of case and may hit any part of a name. A type 1 list also searches
// artists: "alpha" finds one song by its band, "song" finds both by title.
TEST(AssetMgrLists, ListsByTextFilterTheirFixedList)
{
    Lists l;
    l.add({ "Song", "Alpha Band", "First Album", 120, 0x71 });
    l.add({ "Song", "Beta Band", "Second Album", 120, 0x72 });
    l.mgr.database()->createPlaylist(String("Alpha Mix"), {}, 0);
    l.mgr.recreateFixedLists();
    struct Case {
        uint32_t type;
        const char* text;
        std::size_t rows;
    };
    for (const Case& c : { Case { 1, "alpha", 1 }, Case { 1, "song", 2 }, Case { 3, "beta", 1 }, Case { 4, "mix", 1 },
             Case { 2, "second", 1 }, Case { 2, "nothing", 0 } }) {
        const int32_t list = l.mgr.createListByText(String(c.text), c.type);
        // No match still gives a valid list with no rows, so 0 is not the sign of an empty result.
        ASSERT_NE(list, 0) << c.type << " " << c.text;
        EXPECT_EQ(l.mgr.getListSize(list), c.rows) << c.type << " " << c.text;
    }
}

TEST(AssetMgrLists, RecordingsAndScannedSongsKeepTheirRecordsInStep)
{
    Lists l;
    const int32_t track = l.add({ "Song", "", "", 120, 0x81 });
    TrackAnalysisInfo complete;
    complete.setResID(AssetResID(track, 1));
    complete.setAutoBPM(120);
    complete.setAutoKey(3);
    complete.setAutoDownbeat(100);
    // Stored before the refresh, which then reports the song with this track's persistent id as
    // analysed.
    l.mgr.setAnalysisInfo(complete, 0);

    zo::vekit::SimplePtrArray<SongProcessEntry*> items;
    auto* song = new SongProcessEntry;
    song->m_persistentID = 0x81;
    song->m_filePath = String("/music/song.mp3");
    items.add(song);
    auto* unknown = new SongProcessEntry;
    unknown->m_persistentID = 0x99;
    items.add(unknown);
    // Items are matched to tracks by persistent id. The refresh works both ways: the item gets its
    // analysed mark, and the track takes over the item's file path. Nothing matches 0x99, so that
    // item stays unmarked.
    l.mgr.refreshSongLibItems(items);
    EXPECT_TRUE(song->m_analysed);
    EXPECT_FALSE(unknown->m_analysed);
    AssetProperties p(false);
    ASSERT_TRUE(l.mgr.getAssetProperties(AssetResID(track, 1), p));
    EXPECT_EQ(p.getFilePath().toStdString(), "/music/song.mp3");

    AssetProperties record(true);
    record.m_title = String("Mix");
    int32_t recording = 0;
    ASSERT_TRUE(l.mgr.addRecording(record, String(l.home.scratch / "Mix.wav"), recording, String("")));
    // The id handed back by addRecording is used with restype 10 from here on.
    l.mgr.setRecordingInfo(AssetResID(recording, 10), String("Saturday"), String(l.home.scratch / "Saturday.wav"));
    ASSERT_TRUE(l.mgr.getAssetProperties(AssetResID(recording, 10), p));
    EXPECT_EQ(p.m_title.toStdString(), "Saturday");
    // Deleting needs both halves of the id to fit. This call has the right type with a track's
    // number, the next one the recording's number with the wrong type; only the third removes
    // anything.
    l.mgr.deleteRecording(AssetResID(track, 10)); // not a recording: stays
    EXPECT_TRUE(l.mgr.getAssetProperties(AssetResID(track, 1), p));
    l.mgr.deleteRecording(AssetResID(recording, 1)); // the wrong type: stays
    EXPECT_TRUE(l.mgr.getAssetProperties(AssetResID(recording, 10), p));
    l.mgr.deleteRecording(AssetResID(recording, 10));
    EXPECT_FALSE(l.mgr.getAssetProperties(AssetResID(recording, 10), p));
}

} // namespace
} // namespace zo::kesk
