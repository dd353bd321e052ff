// The browser's views of the local database: the rows of every list type
// (all tracks, artists, albums, genres, playlists, folders, history,
// recordings, "Now Playing") and the re-sorting by column.
#include <algorithm>
#include <memory>
#include <vector>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/SearchFolding.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/MusicalHelpers.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// AssetList::sort modes.
constexpr uint32_t kSortNatural = 0;
// The four mode values are the same numbers as the literal cases in AssetList::sort, so a change
// on one side needs the same change on the other.
constexpr uint32_t kSortByIndex = 1;
constexpr uint32_t kSortByValue = 2;
constexpr uint32_t kSortByTime = 3;

// Column codes of sortList.
constexpr uint32_t kColumnArtist = 29;
constexpr uint32_t kColumnAlbum = 31;
constexpr uint32_t kColumnTitle = 33;
constexpr uint32_t kColumnTempo = 35;
constexpr uint32_t kColumnAlbumAndTrack = 37;
constexpr uint32_t kColumnKey = 39;
constexpr uint32_t kColumnPosition = 41;
constexpr uint32_t kColumnModificationTime = 44;

// History playlists sort above folders of similar times, and "Current
// session" above everything (seconds).
constexpr int64_t kHistoryPlaylistBonus = 31536000; // 365 days
// Added to the present time, so the session leads even a history playlist stamped at this moment
// by 365 days (730 against 365).
constexpr int64_t kCurrentSessionBonus = 63072000; // 730 days

// Case 5 of buildList tests for the character '|' itself, so this text and that test have to
// agree.
const String kJoin("|");

// Row keys hold ids in this text form, so findEntryByKey and the text argument of buildList can
// compare them as plain strings.
String idText(uint64_t id)
{
    return String(idToText(id).c_str());
}

String joined(const String& a, const String& b)
{
    return a + kJoin + b;
}

String joined(const String& a, const String& b, const String& c)
{
    return a + kJoin + b + kJoin + c;
}

// The position of an album id in the list of ids met so far, appended when new.
int32_t albumPosition(std::vector<uint64_t>& albums, uint64_t albumID)
{
    const auto found = std::find(albums.begin(), albums.end(), albumID);
    if (found != albums.end()) {
        return static_cast<int32_t>(found - albums.begin());
    }
    albums.push_back(albumID);
    return static_cast<int32_t>(albums.size() - 1);
}

// Gives an album a block of 1000 indices, so that one integer orders by album and then by track:
// track 7 of the third album met gets 1000 * 2 + 7 = 2007. Albums rank by when they were first
// met, not by name, and a new album is appended to the vector as a side effect.
int32_t albumSortIndex(std::vector<uint64_t>& albums, const AssetProperties& p)
{
    return static_cast<int32_t>(1000 * albumPosition(albums, p.getAlbumPersistentID()) + p.getTrackNumber());
}

// The key column's text: the key-wheel notation padded to three characters
// ("08d" sorts before "10d"), "ZZZ" for no key so keyless tracks come last.
String keySortText(const AssetProperties& p)
{
    String key = keyIndexToText(p.getKey());
    if (key.isEmpty()) {
        return String("ZZZ");
    }
    if (key.length() <= 2) {
        return String("0") + key;
    }
    return key;
}

// Rows of distinct values: the temporary rows are de-duplicated by their
// search text (natural order, case folded by addEntry) and handed to copy.
template <typename Copy> void addDistinctRows(AssetList& temporary, AssetList& list, Copy copy)
{
    // The sort inside is stable, so of texts that differ just in case, say "Jazz" and "jazz", the
    // row added first survives and its m_detail supplies the spelling shown. Temporary rows use up
    // values of the row counter too, so row indices in the final list do not follow on from those
    // of the list built before it.
    temporary.removeDuplicates();
    for (int i = 0; i < static_cast<int>(temporary.count()); ++i) {
        AssetListEntry* entry = nullptr;
        temporary.getEntry(i, entry);
        list.addEntry(copy(*entry));
    }
}

} // namespace

// Recordings are kept out even when they have extended properties; they get their own view in case
// 15 of buildList.
bool AssetDatabaseLocal::isLibraryTrack(const AssetItem& item) const
{
    return item.m_properties.hasExtendedProperties() && !item.isRecording();
}

bool AssetDatabaseLocal::hasLibraryTracks() const
{
    // Element 0 of m_assets is the placeholder that names no track.
    for (std::size_t i = 1; i < m_assets.count(); ++i) {
        if (isLibraryTrack(*m_assets[i])) {
            return true;
        }
    }
    return false;
}

// Fills the list with the view chosen by type. The key is a running id and matters to cases 9 and
// 19; the text selects the artist, album or genre in cases 4, 5, 7 and 12; hideMissing and leftOut
// are passed on by the playlist cases 9, 19 and 20. Rows are appended without clearing, so the
// caller hands in an empty list. An id that matches nothing leaves it empty.
void AssetDatabaseLocal::buildList(
    uint32_t type, AssetList& list, int32_t key, const String& text, bool hideMissing, bool* leftOut)
{
    // Element 0 of m_assets is the placeholder that names no track.
    std::vector<AssetItem*> tracks;
    for (std::size_t i = 1; i < m_assets.count(); ++i) {
        if (isLibraryTrack(*m_assets[i])) {
            tracks.push_back(m_assets[i]);
        }
    }
    // Applied in cases 1 to 3 alone; the other views also take tracks whose m_guid is set.
    auto unkeyed = [](const AssetItem* item) { return item->m_properties.m_guid.isEmpty(); };
    auto trackRow = [](const AssetItem* item) { return AssetListRowData(item->m_properties.m_resID.resid, 1); };

    switch (type) {
    case 0:
        for (const AssetItem* item : tracks) {
            list.addEntry(trackRow(item));
        }
        return;
    case 1:
    case 2:
        for (const AssetItem* item : tracks) {
            if (unkeyed(item)) {
                const AssetProperties& p = item->m_properties;
                AssetListRowData row = trackRow(item);
                // The title leads in both types, so both order by title. Type 1 appends artist and
                // album, which separates equal titles and lets a search match those words as well.
                row.m_searchText = type == 1 ? joined(p.m_title, p.m_artist, p.m_album) : p.m_title;
                list.addEntry(row);
            }
        }
        list.sort(kSortNatural, false);
        return;
    case 3: {
        AssetList artists;
        for (const AssetItem* item : tracks) {
            if (unkeyed(item)) {
                AssetListRowData row(0, kResTypeArtistRow);
                // The key keeps the unfolded spelling because case 4 compares its text with
                // m_artist exactly.
                row.m_detail = row.m_searchText = row.m_key = item->m_properties.m_artist;
                artists.addEntry(row);
            }
        }
        addDistinctRows(artists, list, [](const AssetListEntry& entry) {
            AssetListRowData row(0, kResTypeArtistRow);
            row.m_detail = row.m_searchText = entry.m_detail;
            row.m_key = entry.m_key;
            return row;
        });
        list.sort(kSortNatural, false);
        return;
    }
    case 4:
        for (const AssetItem* item : tracks) {
            const AssetProperties& p = item->m_properties;
            if (p.m_artist != text) {
                continue;
            }
            const String albumKey = idText(p.getAlbumPersistentID());
            AssetListEntry* existing = nullptr;
            // The list itself serves as the set of albums met so far, so the first matching track
            // of an album supplies the resid of its row.
            if (list.findEntryByKey(albumKey, existing)) {
                continue;
            }
            // Added together with the first match, so an artist without tracks gives an empty list
            // and not a lone "All Songs" row. Its key, the artist followed by '|', is the text
            // that makes case 5 list the artist's tracks across albums.
            if (list.count() == 0) {
                AssetListRowData allSongs(0, kResTypeAlbumRow);
                allSongs.m_detail = String("All Songs");
                allSongs.m_key = text + kJoin;
                list.addEntry(allSongs);
            }
            AssetListRowData row(p.m_resID.resid, kResTypeAlbumRow);
            row.m_key = albumKey;
            if (p.m_album.isEmpty()) {
                row.m_detail = String("Unknown Album");
                // The prefix moves the nameless album behind ordinary names in the sort, while
                // m_detail shows the label without it.
                row.m_searchText = String("ZZZZUnknown Album");
            } else {
                row.m_detail = row.m_searchText = p.m_album;
            }
            list.addEntry(row);
        }
        list.sort(kSortNatural, false);
        return;
    // Accepts "artist|" for all tracks of an artist, or "artist|albumID" for one album. The album
    // rows of case 4 hold just the id in their key, so the artist has to be joined in front of it.
    case 5: {
        // The "All Songs" row's text ends with the separator.
        const bool allSongs = !text.isEmpty() && text.c_str()[text.length() - 1] == '|';
        std::vector<uint64_t> albums;
        for (const AssetItem* item : tracks) {
            const AssetProperties& p = item->m_properties;
            AssetListRowData row = trackRow(item);
            if (allSongs) {
                // Computed before the artist test on purpose of order: tracks by other artists
                // claim album positions too, so an album shared by several artists ranks by its
                // first track in the whole library. Moving this below the test could reorder such
                // albums.
                const int32_t sortIndex = albumSortIndex(albums, p);
                if (p.m_artist + kJoin != text) {
                    continue;
                }
                row.m_sortIndex = sortIndex;
            } else {
                if (joined(p.m_artist, idText(p.getAlbumPersistentID())) != text) {
                    continue;
                }
                row.m_sortIndex = static_cast<int32_t>(p.getTrackNumber());
            }
            list.addEntry(row);
        }
        list.sort(kSortByIndex, false);
        return;
    }
    case 6: {
        AssetList albums;
        for (const AssetItem* item : tracks) {
            const AssetProperties& p = item->m_properties;
            AssetListRowData row(p.m_resID.resid, kResTypeAlbumRow);
            // Rows merge on the folded album name, and the surviving row carries the resid and
            // album id of the first track met with that name. The label for a nameless album is
            // put in later, by the copy function, so its search text stays empty.
            row.m_detail = row.m_searchText = p.m_album;
            row.m_key = idText(p.getAlbumPersistentID());
            albums.addEntry(row);
        }
        addDistinctRows(albums, list, [](const AssetListEntry& entry) {
            AssetListRowData row;
            row.m_resID = entry.m_resID;
            row.m_detail = entry.m_detail.isEmpty() ? String("Unknown Album") : entry.m_detail;
            row.m_searchText = entry.m_searchText;
            row.m_key = entry.m_key;
            return row;
        });
        list.sort(kSortNatural, false);
        return;
    }
    case 7:
        for (const AssetItem* item : tracks) {
            const AssetProperties& p = item->m_properties;
            // The text is an album id as cases 4 and 6 store it in m_key, so the match does not
            // depend on the album's name.
            if (idText(p.getAlbumPersistentID()) == text) {
                AssetListRowData row = trackRow(item);
                row.m_detail = joined(p.m_title, p.m_artist);
                row.m_sortIndex = static_cast<int32_t>(p.getTrackNumber());
                list.addEntry(row);
            }
        }
        list.sort(kSortByIndex, false);
        return;
    case 8:
    case 10:
        for (const auto& node : m_playlists) {
            // Type 8 shows the top level and gives rows a key; type 10 shows the nodes of all
            // levels in one flat list, without keys.
            if (type == 8 && node->m_parentID != kRootPlaylistID) {
                continue;
            }
            AssetListRowData row(node->m_runningID, kResTypePlaylistRow);
            row.m_detail = row.m_searchText = node->m_name;
            if (type == 8) {
                row.m_key = idText(node->m_id);
            }
            list.addEntry(row);
        }
        list.sort(kSortNatural, false);
        return;
    case 9: {
        const auto node = findPlaylistByRunningID(key);
        // The running session is not opened through this view; case 19 handles it.
        if (!node || node == m_currentSession) {
            return;
        }
        fillPlaylistList(node, list, hideMissing, leftOut, false);
        if (node->isFolder()) {
            list.sort(kSortNatural, false);
        }
        return;
    }
    case 11: {
        AssetList genres;
        for (const AssetItem* item : tracks) {
            String genre = item->m_properties.getGenre();
            if (genre.isEmpty()) {
                // Case 12 makes the same substitution, so opening the "Unknown" row finds the
                // tracks without a genre.
                genre = String("Unknown");
            }
            AssetListRowData row(0, kResTypeGenreRow);
            row.m_detail = row.m_searchText = genre;
            row.m_key = SearchFolding::fold(genre);
            genres.addEntry(row);
        }
        addDistinctRows(genres, list, [](const AssetListEntry& entry) {
            AssetListRowData row(0, kResTypeGenreRow);
            row.m_detail = row.m_searchText = entry.m_detail;
            row.m_key = SearchFolding::fold(entry.m_detail);
            return row;
        });
        list.sort(kSortNatural, false);
        return;
    }
    case 12:
        for (const AssetItem* item : tracks) {
            const AssetProperties& p = item->m_properties;
            const String genre = p.getGenre().isEmpty() ? String("Unknown") : p.getGenre();
            // Both sides are folded, so the text may be a genre row's folded key or its displayed
            // spelling.
            if (SearchFolding::fold(genre) == SearchFolding::fold(text)) {
                AssetListRowData row = trackRow(item);
                row.m_searchText = joined(p.m_title, p.m_artist);
                list.addEntry(row);
            }
        }
        list.sort(kSortNatural, false);
        return;
    case 13:
        for (const AssetItem* item : tracks) {
            AssetListRowData row = trackRow(item);
            // Tracks with a tempo of 0 end up after all the others, because mode 2 treats 0 as no
            // value.
            row.m_sortValue = item->m_properties.getBPM();
            list.addEntry(row);
        }
        list.sort(kSortByValue, false);
        return;
    case 14:
        // Walks m_assets and not the filtered tracks, so recordings and assets without extended
        // properties are listed too, provided they have a persistent id.
        for (std::size_t i = 1; i < m_assets.count(); ++i) {
            if (m_assets[i]->m_properties.m_persistentID != 0) {
                list.addEntry(trackRow(m_assets[i]));
            }
        }
        return;
    case 15: {
        for (std::size_t i = 1; i < m_assets.count(); ++i) {
            const AssetItem* item = m_assets[i];
            if (item->isRecording() && item->m_properties.hasExtendedProperties()) {
                list.addEntry(AssetListRowData(item->m_properties.m_resID.resid, kResTypeRecording));
            }
        }
        // Newest first. The order comes from sortList because addEntry does not take a time from
        // the row data; sortList fetches it from the asset behind each row.
        const bool reversed = true;
        sortList(list, kColumnModificationTime, &reversed);
        return;
    }
    case 17:
        // Left unsorted, since the depth-first order is what keeps subfolders below their parent.
        fillFolderTree(getRootFolder(), list);
        return;
    case 18:
        addHistoryRows(list);
        return;
    case 19: {
        std::shared_ptr<PlaylistData> node;
        // The session is compared first and on its own pointer, so it can be opened without being
        // among m_historyPlaylists.
        if (m_currentSession && key == m_currentSession->m_runningID) {
            node = m_currentSession;
        } else {
            const auto found = std::find_if(m_historyPlaylists.begin(), m_historyPlaylists.end(),
                [key](const auto& candidate) { return candidate->m_runningID == key; });
            if (found != m_historyPlaylists.end()) {
                node = *found;
            }
        }
        if (!node) {
            return;
        }
        fillPlaylistList(node, list, hideMissing, leftOut, true);
        if (node->isFolder()) {
            // Folder rows carry their time as sort index, so the reversed sort puts the latest on
            // top. A plain history playlist skips this and keeps the order of its entries.
            list.sort(kSortByIndex, true);
        }
        return;
    }
    case 20:
        if (m_nowPlaying) {
            fillPlaylistList(m_nowPlaying, list, hideMissing, leftOut, true);
        }
        return;
    default:
        return; // 16 and above 20 list nothing
    }
}

void AssetDatabaseLocal::addHistoryRows(AssetList& list)
{
    for (const auto& node : m_historyPlaylists) {
        // Nested nodes are reached by opening their folder through case 19.
        if (node->m_parentID != kRootPlaylistID) {
            continue;
        }
        AssetListRowData row(node->m_runningID, kResTypeHistoryRow);
        row.m_detail = node->m_name;
        row.m_key = idText(node->m_id);
        // With the bonus, a playlist from day 100 sorts as day 465: above a folder from day 400,
        // below one from day 500. The sum is formed in 64 bits and then narrowed to the index
        // type.
        row.m_sortIndex = static_cast<int32_t>(node->m_globalTimeSecs + (node->isFolder() ? 0 : kHistoryPlaylistBonus));
        list.addEntry(row);
    }
    // A session without entries gets no row, so an empty "Now" heading does not lead the history.
    if (m_currentSession && !m_currentSession->m_items.empty()) {
        AssetListRowData row(m_currentSession->m_runningID, kResTypeHistoryRow);
        row.m_detail = m_currentSession->m_name;
        row.m_sortIndex = static_cast<int32_t>(static_cast<int64_t>(DateTime().getTime()) + kCurrentSessionBonus);
        list.addEntry(row);
    }
    list.sort(kSortByIndex, true);
}

// Gives a history entry without an asset one built from the title and artist stored in the entry,
// so that the row can still be shown and resolved.
AssetItem* AssetDatabaseLocal::makeSubstituteAsset(PlaylistItem& entry)
{
    auto owned = std::make_unique<AssetItem>(false);
    owned->m_properties.m_title = entry.m_title;
    owned->m_properties.m_artist = entry.m_artist;
    // Up to here the unique_ptr frees the item if copying a text throws; from here on enterAsset
    // has to take it over.
    AssetItem* substitute = owned.release();
    enterAsset(substitute); // the database owns its assets
    entry.setAssetPointer(substitute);
    // fillPlaylistList puts the entry's id into the row right after this call, so the id must be
    // set before returning.
    entry.setID(substitute->m_properties.m_resID.resid);
    return substitute;
}

// Appends one row per child node for a folder, or one per track for a playlist. In history style,
// entries without an asset get a substitute instead of being dropped. leftOut may be null and is
// set to true but not reset here, so the caller initialises it.
void AssetDatabaseLocal::fillPlaylistList(
    const std::shared_ptr<PlaylistData>& playlist, AssetList& list, bool hideMissing, bool* leftOut, bool historyStyle)
{
    if (!playlist) {
        return;
    }
    // Track rows below carry an entry id, which identifies a track just within its playlist;
    // resolveAsset needs this owner id alongside it.
    list.m_ownerKey = playlist->m_id;
    const bool folder = playlist->isFolder();
    // Iterating over a copy keeps the loop valid should resolving an entry change the playlist's
    // own items.
    const auto entries = playlist->m_items;
    for (const auto& entry : entries) {
        resolvePlaylistItem(entry, folder);
        if (folder) {
            if (const auto& node = entry->getPlaylist()) {
                AssetListRowData row(node->m_runningID, historyStyle ? kResTypeHistoryRow : kResTypePlaylistRow);
                row.m_detail = node->m_name;
                row.m_key = idText(node->m_id);
                row.m_sortIndex = static_cast<int32_t>(node->m_globalTimeSecs);
                list.addEntry(row);
            }
            continue;
        }
        if (entry->getPlaylist()) {
            continue; // a node inside a playlist is no track
        }
        AssetItem* asset = entry->getAsset();
        if (asset == nullptr && historyStyle) {
            asset = makeSubstituteAsset(*entry);
        }
        // Substitutes pass through the same hideMissing test as other assets, so history style
        // does not exempt a row from it.
        if (asset == nullptr || (hideMissing && asset->m_properties.lacksExtendedProperties())) {
            if (leftOut != nullptr) {
                *leftOut = true;
            }
            continue;
        }
        const AssetProperties& p = asset->m_properties;
        AssetListRowData row(entry->getID(), kResTypePlaylistEntry);
        row.m_searchText = joined(p.m_title, p.m_artist, p.m_album);
        list.addEntry(row);
    }
}

void AssetDatabaseLocal::fillFolderTree(const std::shared_ptr<PlaylistData>& folder, AssetList& list)
{
    std::set<uint64_t> visited;
    fillFolderTree(folder, list, visited);
}

// Adds the folder before its subfolders and skips plain playlists. The visited set is shared by
// the whole recursion, so a folder reachable by two paths appears at the first one.
void AssetDatabaseLocal::fillFolderTree(
    const std::shared_ptr<PlaylistData>& folder, AssetList& list, std::set<uint64_t>& visited)
{
    // A damaged tree may list a folder inside itself: each folder once.
    if (!folder || !visited.insert(folder->m_id).second) {
        return;
    }
    AssetListRowData row(folder->m_runningID, kResTypeFolderRow);
    row.m_detail = row.m_searchText = folder->m_name;
    row.m_key = idText(folder->m_id);
    list.addEntry(row);
    for (const auto& entry : folder->m_items) {
        const auto node = entry->getPlaylist();
        if (node && node->isFolder()) {
            fillFolderTree(node, list, visited);
        }
    }
}

// Finds the asset behind a row. ownerKey is needed for playlist entries and ignored for the other
// types; on false, out is left untouched.
bool AssetDatabaseLocal::resolveAsset(const AssetResID& id, uint64_t ownerKey, AssetItem*& out) const
{
    switch (id.restype) {
    case kResTypeLocal:
    case kResTypeRecommendedLocal:
    case kResTypeRecording:
        if (AssetItem* item = assetAt(id.resid)) {
            out = item;
            return true;
        }
        return false;
    case kResTypePlaylistEntry: {
        // "Now Playing" is a member of its own, so its id is compared before the general playlist
        // lookup.
        auto playlist = (m_nowPlaying && m_nowPlaying->m_id == ownerKey) ? m_nowPlaying : findPlaylistByID(ownerKey);
        if (!playlist) {
            return false;
        }
        const auto entry = playlist->findItemByID(id.resid);
        if (!entry || entry->getAsset() == nullptr) {
            return false;
        }
        out = entry->getAsset();
        return true;
    }
    default:
        return false;
    }
}

// Writes the sort fields for the chosen column into the rows, then sorts by the matching mode. A
// null reversed means ascending, and an unknown code sorts by the search texts already there.
void AssetDatabaseLocal::sortList(AssetList& list, uint32_t code, const bool* reversed)
{
    const uint64_t ownerKey = idFromText(list.m_title.c_str());
    std::vector<uint64_t> albums;
    uint32_t mode = kSortNatural;
    for (int i = 0; i < static_cast<int>(list.count()); ++i) {
        AssetListEntry* entry = nullptr;
        list.getEntry(i, entry);
        // Numbers the rows in their present order, so the sort keeps that order or, when reversed,
        // turns it round. No asset is needed, which is why this comes before resolving.
        if (code == kColumnPosition) {
            entry->m_sortIndex = i + 1;
            mode = kSortByIndex;
            continue;
        }
        AssetItem* asset = nullptr;
        // A row without an asset stays in the list and is sorted by whatever its fields already
        // hold.
        if (!resolveAsset(entry->m_resID, ownerKey, asset)) {
            continue;
        }
        const AssetProperties& p = asset->m_properties;
        switch (code) {
        case kColumnArtist:
            // Replaces the row's search text, which is also what filterBySearchText matches, so a
            // later filter sees the text of the sorted column.
            entry->m_searchText = joined(SearchFolding::fold(p.m_artist), SearchFolding::fold(p.m_title));
            break;
        case kColumnAlbum:
            entry->m_searchText = SearchFolding::fold(p.m_album);
            break;
        case kColumnTitle:
            entry->m_searchText = joined(SearchFolding::fold(p.m_title), SearchFolding::fold(p.m_artist));
            break;
        case kColumnTempo:
            entry->m_sortValue = p.getBPM();
            // Tie-breaker: rows of equal tempo are ordered by the folded title.
            entry->m_searchText = SearchFolding::fold(p.m_title);
            break;
        case kColumnAlbumAndTrack:
            entry->m_sortIndex = albumSortIndex(albums, p);
            entry->m_searchText = SearchFolding::fold(p.m_title);
            break;
        case kColumnKey:
            // A key text such as "08d" leads and the title orders the tracks within one key.
            entry->m_searchText = joined(keySortText(p), SearchFolding::fold(p.m_title));
            break;
        case kColumnModificationTime:
            entry->m_sortTime = p.getModificationTime();
            break;
        default:
            break;
        }
    }
    switch (code) {
    case kColumnTempo:
        mode = kSortByValue;
        break;
    case kColumnAlbumAndTrack:
    case kColumnPosition:
        mode = kSortByIndex;
        break;
    case kColumnModificationTime:
        mode = kSortByTime;
        break;
    default:
        break;
    }
    list.sort(mode, reversed != nullptr && *reversed);
}

} // namespace zo::kesk
