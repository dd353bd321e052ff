/*
 * Checks the rows AssetDatabaseLocal builds for its numbered list types, and how it sorts them.
 * Tests add tracks from a short TrackSpec, call build with a type number plus a key or a text, and
 * compare the visible texts, resource ids or resolved titles of the rows. The key or id of a row
 * in one list can serve as the input of the next, for example from a genre to its tracks. Most
 * expected orders depend on the order in which the tracks were added, so additions must not be
 * rearranged freely.
 */
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/database/AssetList.h"
#include "vekit/base/MusicalHelpers.h"

namespace zo::kesk {
namespace {

using zo::vekit::String;

// Tests fill this by position, so the order of the fields is part of every call and new ones
// belong at the end. The defaults describe a track without analysis: tempo 0 and key 1000, a value
// outside the 24 key indices.
struct TrackSpec {
    const char* title = "";
    const char* artist = "";
    const char* album = "";
    uint64_t albumID = 0;
    uint32_t trackNumber = 0;
    const char* genre = "";
    float bpm = 0.0f;
    int32_t key = 1000;
};

AssetItem* makeTrack(const TrackSpec& spec)
{
    // Runs on across all tests of the process, so ids are unique but not predictable within one
    // test. Tests therefore work with the index returned by addAsset.
    static uint64_t nextID = 1;
    auto* item = new AssetItem(true);
    AssetProperties& p = item->m_properties;
    p.m_persistentID = nextID++;
    p.m_title = String(spec.title);
    p.m_artist = String(spec.artist);
    p.m_album = String(spec.album);
    p.setAlbumPersistentID(spec.albumID);
    p.setTrackNumber(spec.trackNumber);
    p.setGenre(String(spec.genre));
    TrackAnalysisInfo info;
    info.setAutoBPM(spec.bpm);
    info.setAutoKey(spec.key);
    p.setAnalysisInfo(info, false);
    return item;
}

struct Views : ::testing::Test {
    AssetDatabaseLocal db;

    Views() { db.initialize(nullptr); }

    int32_t add(const TrackSpec& spec) { return db.addAsset(makeTrack(spec)); }

    // The type selects the view. Depending on it, key is a running id or the resource id of a row,
    // and text is an artist, a genre or a combined row key; unused ones keep their defaults.
    std::unique_ptr<AssetList> build(uint32_t type, int32_t key = 0, const char* text = "")
    {
        auto list = std::make_unique<AssetList>();
        db.buildList(type, *list, key, String(text), false, nullptr);
        return list;
    }

    static std::vector<std::string> details(const std::unique_ptr<AssetList>& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < int(list->count()); ++i) {
            AssetListEntry* entry = nullptr;
            list->getEntry(i, entry);
            out.push_back(entry->m_detail.c_str());
        }
        return out;
    }

    static std::vector<AssetResID> ids(const std::unique_ptr<AssetList>& list)
    {
        std::vector<AssetResID> out;
        for (int i = 0; i < int(list->count()); ++i) {
            AssetListEntry* entry = nullptr;
            list->getEntry(i, entry);
            out.push_back(entry->m_resID);
        }
        return out;
    }

    // Rows carry only resource ids, which are resolved together with the owner key of the list. A
    // row that cannot be resolved becomes "?", so it shows up in the comparison instead of
    // vanishing.
    std::vector<std::string> titles(const std::unique_ptr<AssetList>& list) const
    {
        std::vector<std::string> out;
        for (const AssetResID& id : ids(list)) {
            AssetItem* item = nullptr;
            out.push_back(db.resolveAsset(id, list->m_ownerKey, item) ? item->m_properties.m_title.c_str() : "?");
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST_F(Views, EmptyDatabaseListsOnlyTheRootFolder)
{
    for (uint32_t type = 0; type <= 21; ++type) {
        const auto list = build(type);
        // Of all the types from 0 to 21, only these two have a row without any tracks, namely the
        // root folder.
        const std::size_t expected = (type == 10 || type == 17) ? 1 : 0;
        EXPECT_EQ(list->count(), expected) << "type " << type;
    }
    EXPECT_EQ(details(build(10)), Strings { "Playlists" });
    EXPECT_EQ(ids(build(17))[0].restype, kResTypeFolderRow);
}

TEST_F(Views, AlbumsOfAnArtistStartWithAllSongsAndEndWithTheUnknownAlbum)
{
    add({ "One", "Ann", "Greatest", 0xA1, 1 });
    add({ "Two", "Ann", "Greatest", 0xA1, 2 });
    // An empty album name still has an album id. It is shown as "Unknown Album" and placed last,
    // whereas Bob's album of the same name as Ann's stays out.
    add({ "Loose", "Ann", "", 0xA2, 0 });
    add({ "Other", "Bob", "Greatest", 0xB1, 1 });
    const auto list = build(4, 0, "Ann");
    EXPECT_EQ(details(list), (Strings { "All Songs", "Greatest", "Unknown Album" }));
    AssetListEntry* allSongs = nullptr;
    list->getEntry(0, allSongs);
    // The key is the artist, a bar and then an album id. Nothing after the bar means all albums,
    // and this is the text that list type 5 takes in the next test.
    EXPECT_EQ(allSongs->m_key, String("Ann|"));
    EXPECT_EQ(allSongs->m_resID, AssetResID(0, kResTypeAlbumRow));
}

TEST_F(Views, AllSongsOfAnArtistGoAlbumByAlbumInTheOrderMet)
{
    add({ "B2", "Ann", "Bee", 0xB, 2 });
    add({ "A1", "Ann", "Ay", 0xA, 1 });
    add({ "B1", "Ann", "Bee", 0xB, 1 });
    add({ "A2", "Ann", "Ay", 0xA, 2 });
    add({ "X", "Zed", "Bee", 0xB, 0 });
    add({ "B1bis", "Ann", "Bee", 0xB, 1 });
    // Bee comes before Ay because B2 was added first, not by name. Inside an album the track
    // number decides, and equal numbers keep the order of adding: B1 before B1bis. X shares album
    // 0xB but belongs to Zed, so it is left out.
    EXPECT_EQ(titles(build(5, 0, "Ann|")), (Strings { "B1", "B1bis", "B2", "A1", "A2" }));
    // An album id after the bar, as 16 hex digits, narrows the list to that album.
    EXPECT_EQ(titles(build(5, 0, "Ann|000000000000000A")), (Strings { "A1", "A2" }));
}

TEST_F(Views, AlbumsAndArtistsAreDistinct)
{
    add({ "One", "Ann", "Greatest", 0xA1 });
    add({ "Two", "ann", "GREATEST", 0xA2 });
    add({ "Three", "Bob", "", 0xA3 });
    const auto albums = build(6);
    // Names are compared without regard to case, so 0xA1 and 0xA2 fall together and the first
    // spelling met is shown. Here the unknown album leads, unlike in the album list of one artist.
    EXPECT_EQ(details(albums), (Strings { "Unknown Album", "Greatest" }));
    AssetListEntry* greatest = nullptr;
    albums->getEntry(1, greatest);
    EXPECT_EQ(greatest->m_key, String("00000000000000A1")); // the first track's album
    EXPECT_EQ(details(build(3)), (Strings { "Ann", "Bob" }));
}

TEST_F(Views, GenresListUnknownAndFindItAgain)
{
    add({ "One", "", "", 0, 0, "House" });
    add({ "Two", "", "", 0, 0, "" });
    add({ "Three", "", "", 0, 0, "house" });
    const auto genres = build(11);
    EXPECT_EQ(details(genres), (Strings { "House", "Unknown" }));
    AssetListEntry* unknown = nullptr;
    genres->getEntry(1, unknown);
    // The key is in lower case while the row reads "Unknown". Passing the key to type 12 must find
    // the tracks with an empty genre again.
    EXPECT_EQ(unknown->m_key, String("unknown"));
    EXPECT_EQ(titles(build(12, 0, "unknown")), Strings { "Two" });
    EXPECT_EQ(titles(build(12, 0, "house")).size(), 2u);
}

TEST_F(Views, TracksByTempoPutUnanalysedLast)
{
    add({ "Slow", "", "", 0, 0, "", 90.0f });
    add({ "None" });
    add({ "Fast", "", "", 0, 0, "", 128.0f });
    // A tempo of 0 means not analysed. A plain ascending sort would put "None" first, so it needs
    // a place of its own at the end.
    EXPECT_EQ(titles(build(13)), (Strings { "Slow", "Fast", "None" }));
}

TEST_F(Views, RecordingsNewestFirstAndOnlyPresentOnes)
{
    auto recording = [this](const char* title, int hour, bool present) {
        AssetItem* item = makeTrack({ title });
        // Having a session id is what makes the item a recording: it moves from the track list
        // (type 0) to type 15.
        item->m_historySessionUID = std::make_unique<zo::vekit::Guid>();
        item->m_properties.setModificationTime(
            boost::posix_time::ptime(boost::gregorian::date(2026, 3, 2), boost::posix_time::hours(hour)));
        if (!present) {
            // Marks the item as not present. "Gone" has the latest hour, 23, so it would head the
            // list if it were not filtered out.
            item->m_properties.enableExtendedProperties(false);
        }
        return db.addAsset(item);
    };
    recording("Morning", 8, true);
    recording("Evening", 20, true);
    recording("Noon", 12, true);
    recording("Gone", 23, false);
    add({ "Track" });
    const auto list = build(15);
    EXPECT_EQ(titles(list), (Strings { "Evening", "Noon", "Morning" }));
    EXPECT_EQ(ids(list)[0].restype, kResTypeRecording);
    EXPECT_EQ(titles(build(0)), Strings { "Track" }); // recordings are not library tracks
}

TEST_F(Views, HistoryListsCurrentSessionFirstOnceItHasAnEntry)
{
    auto session = std::make_shared<PlaylistData>();
    session->setName(String("Yesterday"), false);
    session->m_globalTimeSecs = 1772452800;
    session->m_id = 0x77;
    db.getHistoryPlaylists().push_back(session);
    // The current session exists already but has no entry, so it gets no row yet.
    EXPECT_EQ(details(build(18)), Strings { "Yesterday" });

    const int32_t index = add({ "Played" });
    db.getCurrentSession()->addTrack(db.assetAt(index), false);
    const auto list = build(18);
    EXPECT_EQ(details(list), (Strings { "Current session", "Yesterday" }));
    // The resource id of the session row is the key for listing that session's tracks.
    EXPECT_EQ(titles(build(19, ids(list)[0].resid)), Strings { "Played" });
}

TEST_F(Views, NowPlayingMakesOneSubstituteForALostTrack)
{
    const int32_t index = add({ "Lost", "Artist" });
    db.getNowPlaying()->addTrack(db.assetAt(index), false);
    // The now-playing entry outlives the asset and keeps enough data to show the track. The count
    // is taken after this, so that any growth comes from building the list.
    db.removeAsset(index);
    const std::size_t before = db.assetCount();

    const auto first = build(20);
    ASSERT_EQ(first->count(), 1u);
    EXPECT_EQ(db.assetCount(), before + 1);
    EXPECT_EQ(titles(first), Strings { "Lost" });
    AssetItem* substitute = nullptr;
    ASSERT_TRUE(db.resolveAsset(ids(first)[0], first->m_ownerKey, substitute));
    EXPECT_TRUE(substitute->m_properties.lacksExtendedProperties());

    EXPECT_EQ(build(20)->count(), 1u);
    EXPECT_EQ(db.assetCount(), before + 1);

    AssetList hidden;
    bool leftOut = false;
    // With true, rows for lost tracks are left out, and the flag tells the caller that the list is
    // incomplete.
    db.buildList(20, hidden, 0, String(""), true, &leftOut);
    EXPECT_EQ(hidden.count(), 0u);
    EXPECT_TRUE(leftOut);
}

TEST_F(Views, PlaylistContentsAndFolders)
{
    const int32_t a = add({ "Alpha" });
    const int32_t b = add({ "Beta" });
    auto folder = db.createPlaylistFolder(String("Crate"), 0);
    ASSERT_TRUE(folder);
    auto inner = db.createPlaylistFolder(String("Inner"), folder->m_id);
    auto playlist = db.createPlaylist(String("Set"), { b, a }, folder->m_id);
    ASSERT_TRUE(playlist && inner);

    const auto contents = build(9, playlist->m_runningID);
    EXPECT_EQ(titles(contents), (Strings { "Beta", "Alpha" })); // the playlist's own order
    // The list is requested by running id, but its owner key is the 64-bit id of the playlist.
    EXPECT_EQ(contents->m_ownerKey, playlist->m_id);
    // Type 9 lists the direct children when the id belongs to a folder. Type 8 stops at the top
    // level, and type 17 walks down all folders, starting with the root and skipping playlists.
    EXPECT_EQ(details(build(9, folder->m_runningID)), (Strings { "Inner", "Set" }));
    EXPECT_EQ(details(build(8)), Strings { "Crate" });
    EXPECT_EQ(details(build(17)), (Strings { "Playlists", "Crate", "Inner" }));
}

TEST_F(Views, SortingByKeyPutsPaddedWheelNumbersInOrderAndKeylessLast)
{
    // Looks up the index by its text, so the test does not depend on how keys are numbered. No
    // match gives 1000, the same as a track without a key.
    auto indexOf = [](const char* text) {
        for (int key = 0; key < 24; ++key) {
            if (keyIndexToText(key) == String(text)) {
                return key;
            }
        }
        return 1000;
    };
    add({ "Ten", "", "", 0, 0, "", 0, indexOf("10d") });
    add({ "None" });
    add({ "Eight", "", "", 0, 0, "", 0, indexOf("8d") });
    auto list = build(0);
    db.sortList(*list, 39, nullptr);
    EXPECT_EQ(titles(list), (Strings { "Eight", "Ten", "None" }));
    AssetListEntry* first = nullptr;
    list->getEntry(0, first);
    // The wheel number is padded to two digits because the text is compared character by
    // character: "08d" sorts before "10d", but "8d" would sort after it. The title follows in
    // lower case.
    EXPECT_EQ(first->m_searchText, String("08d|eight"));
}

TEST_F(Views, SortingByColumns)
{
    add({ "b", "Zed", "Two", 0x2, 1, "", 120.0f });
    add({ "a", "Ann", "One", 0x1, 2, "", 0.0f });
    add({ "c", "Ann", "One", 0x1, 1, "", 100.0f });
    auto list = build(0);
    struct Case {
        uint32_t code;
        bool reversed;
        Strings order;
    };
    // Each case sorts the result of the one before, so their order matters. Code 35 puts 100
    // before 120 and the track with tempo 0 last. Code 41 turns c, a, b, left by code 37, into b,
    // a, c; a case inserted between them would change that.
    const Case cases[] = {
        { 29, false, { "a", "c", "b" } }, { 33, false, { "a", "b", "c" } }, { 33, true, { "c", "b", "a" } },
        { 35, false, { "c", "b", "a" } },
        // Album positions in the order met in the present list (c, b, a):
        // album 1 first, then album 2, each by track number.
        { 37, false, { "c", "a", "b" } }, { 41, true, { "b", "a", "c" } }, // reverses the present order
    };
    for (const Case& c : cases) {
        db.sortList(*list, c.code, &c.reversed);
        EXPECT_EQ(titles(list), c.order) << "code " << c.code;
    }
}

} // namespace
} // namespace zo::kesk
