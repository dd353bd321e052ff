// The browser lists: made by type or by a tapped row, search sections with
// their "More ..." rows, the streaming-service lists that fill in page by
// page, sorting and the row queries the browser and the session manager ask.
#include "core/library/records/LibraryUuid.h"

#include "core/library_manager/AssetMgr.h"
#include "core/library_manager/BrowserListRows.h"
#include "core/library_manager/SoundCloudAssetManager.h"
#include "core/online/SoundCloudRequestKinds.h"
#include "core/online/SoundCloudWeb.h"
#include "vekit/base/AddOwned.h"
#include <memory>

namespace zo::kesk {

using zo::vekit::String;

namespace {

// Column codes of the database's sort; 43 sorts again by the stored mode.
constexpr uint32_t kSortFirstColumn = 29;
// Used when no sort mode is stored for a list. Its reversed form is the next code, 42.
constexpr uint32_t kSortPosition = 41;
constexpr uint32_t kSortAgain = 43;

// Rows a search section shows before its "More" row, and the matches from
// which the "More" row replaces the rest (with the streaming service on).
constexpr int kSectionRows = 4;
// Six rather than five, so the "More" row stands for at least two matches. At five it would take
// up the place of the one match it hides, so a section of five is shown whole.
constexpr std::size_t kSectionMoreFrom = 6;

// Lists the streaming service fills page by page.
bool isSoundCloudListType(uint32_t type)
{
    // createList must not pass these types to the database's buildList. They start with a loading
    // row, and their rows come later from the service's answers.
    return type == 22 || type == 24 || type == 25 || type == 26 || type == 28;
}

String idText(uint64_t id)
{
    return String(idToText(id));
}

} // namespace

// Gives the list its id before any row is added, so that a request made for it can name it.
// m_lists holds lists by pointer, so adding one doesn't move the others: createSubList goes on
// using its parent after calling this. The reference must not be used once releaseList has taken
// the list out.
AssetList& AssetMgr::appendNewList(uint32_t type)
{
    auto* list = zo::vekit::addOwned(m_lists, std::make_unique<AssetList>());
    list->m_id = static_cast<uint32_t>(m_nextListID++);
    list->m_type = type;
    return *list;
}

AssetList* AssetMgr::listByID(int32_t listID) const
{
    // Methods here return 0 for "no list", so 0 must not match. The test also keeps the cast below
    // from turning a negative id into a large valid-looking one (-1 would become 4294967295).
    if (listID <= 0) {
        return nullptr;
    }
    for (AssetList* list : m_lists) {
        if (list->m_id == static_cast<uint32_t>(listID)) {
            return list;
        }
    }
    return nullptr;
}

// Leaves out untouched when the list is unknown. An id above INT32_MAX turns negative in the cast
// and is refused by listByID.
bool AssetMgr::findList(uint32_t listID, AssetList*& out) const
{
    AssetList* list = listByID(static_cast<int32_t>(listID));
    if (list == nullptr) {
        return false;
    }
    out = list;
    return true;
}

// Puts the sessions read in the background into the database, if they are ready and no load is
// pending. Otherwise the history stays as it is, lists built now show that, and a later call tries
// again.
void AssetMgr::reloadHistoryIfPending()
{
    stepHistoryRead();
    // Never waited for: the disk may take its time.
    if (!m_loadPending && m_historyRead.valid()
        && m_historyRead.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        // The whole history is replaced, not merged with what the database held.
        m_database->getHistoryPlaylists() = m_historyRead.get();
    }
}

// Returns at once in both cases, but only a list built by the database has its rows by then. A
// service list holds its loading row and is filled later under the same id.
int32_t AssetMgr::createList(uint32_t type)
{
    if (type == 18 || type == 19) {
        // Has to come before buildList, which would otherwise build the list from the older
        // history.
        reloadHistoryIfPending();
    }
    AssetList& list = appendNewList(type);
    if (isSoundCloudListType(type)) {
        if (m_soundCloudLists != nullptr) {
            m_soundCloudLists->startListRequest(static_cast<int32_t>(type), list);
        }
        addHeaderRow(list, kLoadingRow);
    } else {
        m_database->buildList(type, list, 0, String(), false, nullptr);
    }
    return static_cast<int32_t>(list.m_id);
}

// Opens a tapped row in three steps: the first switch picks the child's type, the second makes its
// title and may fill it, and buildList fills whatever is still unfilled. Returns 0, with no list
// made, when the parent is unknown.
int32_t AssetMgr::createSubList(int32_t parentID, int32_t rowNumber)
{
    AssetList* parent = listByID(parentID);
    if (parent == nullptr) {
        return 0;
    }
    AssetList& child = appendNewList(0);
    AssetListEntry* row = nullptr;
    // Without a matching row, row stays null, so the default cases and the key below test hasRow
    // before reading it.
    const bool hasRow = parent->findEntryByRowIndex(rowNumber, row);
    const uint32_t parentType = parent->m_type;
    const int32_t rowType = hasRow ? row->m_resID.restype : 0;
    // Kept for playlist entries: resolveListRow and getListEntryAsset hand it to the database
    // along with the entry to find the track behind it.
    child.m_ownerKey = hasRow ? idFromText(row->m_key.c_str()) : 0;

    switch (rowType) {
    case kResTypeArtistRow:
    case kResTypeSoundCloudUser:
        child.m_type = 4;
        break;
    case kResTypePlaylistRow:
        child.m_type = 9;
        break;
    case kResTypeHistoryRow:
        child.m_type = 19;
        break;
    case kResTypeAlbumRow:
        // An album tapped in a list of type 4 opens type 5. From any other list, such as type 6,
        // it opens type 7.
        child.m_type = parentType == 4 ? 5 : 7;
        break;
    default:
        // A plain row goes one level down, so type 8 opens 9. Types 9 and 19 are the last level of
        // their kind and stay as they are.
        child.m_type = parentType == 9 || parentType == 19 ? parentType : parentType + 1;
        break;
    }

    // The title is the path of keys that led here, joined by "|", and buildList receives it. A
    // parent titled "A" and a row with key "12" give "A|12"; an empty parent title gives just
    // "12".
    String title = parent->m_title;
    if (!title.isEmpty()) {
        title = title + String("|");
    }
    bool filled = false;
    switch (rowType) {
    case kResTypeAlbumRow: {
        // The row's resid names a track, and the album is found through it: that track's album id,
        // as text, becomes the last part of the path.
        AssetProperties track(false);
        if (m_database->getAssetProperties(row->m_resID.resid, track) && track.getAlbumPersistentID() != 0) {
            title = title + idText(track.getAlbumPersistentID());
        }
        break;
    }
    case kResTypeArtistRow:
        // The artist's key replaces the path instead of extending it, whichever list the row was
        // tapped in.
        title = row->m_key;
        break;
    case kResTypeHistoryRow:
        reloadHistoryIfPending();
        // False when the key finds no session or finds a folder; buildList below then makes the
        // list.
        filled = fillHistoryList(child, row->m_key);
        break;
    case kResTypeSoundCloudPlaylist:
    case kResTypeSoundCloudCategory:
    case kResTypeSoundCloudUser:
        if (m_soundCloudLists != nullptr) {
            bool handled = false;
            if (rowType == kResTypeSoundCloudPlaylist) {
                m_soundCloudLists->requestPlaylistTracks(*row, child, handled);
            } else if (rowType == kResTypeSoundCloudCategory) {
                m_soundCloudLists->requestCategoryTracks(*row, child, handled);
            } else {
                m_soundCloudLists->requestUserTracks(*row, child, handled);
            }
        }
        // The service's answer fills the list; it shows loading until then.
        addHeaderRow(child, kLoadingRow);
        // Keeps buildList from running on a list that the service is to fill.
        filled = true;
        break;
    default:
        // Row number -1 adds no key, so the child is built from the parent's path alone.
        if (hasRow && rowNumber != -1) {
            // These rows are looked up by their own key, so the path of the parent has no place in
            // the title.
            if (rowType == kResTypePlaylistRow || parentType == 8 || parentType == 18) {
                title = row->m_key;
            } else {
                title = title + row->m_key;
            }
        }
        break;
    }

    if (!filled) {
        const uint32_t type = child.m_type;
        const bool byResID = type == 8 || type == 9 || type == 18 || type == 19;
        // The key means two things. For a child of type 8, 9, 18 or 19 it is the tapped row's
        // resid, otherwise the row number: row 3 with resid 57 gives 57 for a child of type 9, but
        // 3 for a child of type 4.
        const int32_t key = byResID ? (hasRow ? row->m_resID.resid : 0) : rowNumber;
        // What the view left out (missing tracks it hid) marks the list that
        // was tapped, whatever the row's type.
        bool leftOut = false;
        m_database->buildList(type, child, key, title, m_showMissingTracks == 0, &leftOut);
        // Written only when buildList ran. A child filled from the history or by the service
        // leaves the parent's flag from an earlier tap in place.
        parent->m_flag = leftOut ? 1 : 0;
    }
    // Stored so that the next createSubList from this child can extend the path.
    child.m_title = title;
    return static_cast<int32_t>(child.m_id);
}

// Local matches are in the list on return, and the service's search is started for the same list
// afterwards. The list gets type kListSearch whatever type the caller passes.
int32_t AssetMgr::createSearchList(uint32_t type, const String& text)
{
    (void)type;
    AssetList& list = appendNewList(kListSearch);
    if (m_soundCloudLists != nullptr) {
        m_soundCloudLists->addLocalResultsHeader(list);
    }
    // Filters the fixed track list, so recreateFixedLists must have run before; without that list
    // the section adds nothing.
    appendSearchSection(list, m_fixedTracksID, String("Tracks"), text, 1);
    if (m_soundCloudLists != nullptr) {
        // Must follow the section, since only then is it known whether there are local results
        // under the header.
        m_soundCloudLists->dropEmptyLocalResults(list);
        m_soundCloudLists->startSearch(list, text);
    }
    return static_cast<int32_t>(list.m_id);
}

// The result is a list of its own in m_lists, with the source's type and title, and stays open
// until someone releases it. Null when the source is unknown.
AssetList* AssetMgr::createFilteredList(int32_t sourceID, const String& text)
{
    const AssetList* source = listByID(sourceID);
    if (source == nullptr) {
        return nullptr;
    }
    AssetList& filtered = appendNewList(source->m_type);
    AssetList::filterBySearchText(*source, text, filtered);
    filtered.m_title = source->m_title;
    return &filtered;
}

// Filters the source into a temporary list and copies rows from it into target. With the service
// off, every match is copied and no "More" row appears.
void AssetMgr::appendSearchSection(
    AssetList& target, int32_t sourceID, const String& section, const String& text, int kind)
{
    AssetList* filtered = createFilteredList(sourceID, text);
    if (filtered == nullptr) {
        return;
    }
    const bool soundCloud = isSoundCloudEnabled();
    for (int i = 0; i < static_cast<int>(filtered->count()); ++i) {
        if (i >= kSectionRows && filtered->count() >= kSectionMoreFrom && soundCloud) {
            appendMoreRow(target, section, kind);
            break;
        }
        AssetListEntry* entry = nullptr;
        filtered->getEntry(i, entry);
        // Takes over the ids and texts only. The row number of the temporary list is not copied,
        // as the row now belongs to target.
        AssetListRowData row(entry->m_resID.resid, entry->m_resID.restype);
        row.m_key = entry->m_key;
        row.m_detail = entry->m_detail;
        target.addEntry(row);
    }
    // Reached after the "More" row too, so the temporary list doesn't stay open. Its entries must
    // not be used past this point; the rows in target are copies.
    releaseList(static_cast<int32_t>(filtered->m_id));
}

// The row's restype tells which section to open, since its resid is 0. Kinds 12 and 13 share code
// 21, and a kind not listed, such as 1 for local tracks, keeps kResTypeMoreRowFirst. Section
// "Tracks" gives the text "More Tracks...".
void AssetMgr::appendMoreRow(AssetList& target, const String& section, int kind)
{
    int32_t code = kResTypeMoreRowFirst;
    switch (kind) {
    case 2:
        code = 16;
        break;
    case 3:
        code = 17;
        break;
    case 4:
        code = 18;
        break;
    case 11:
        code = 19;
        break;
    case 12:
    case 13:
        code = 21;
        break;
    case 14:
        code = 20;
        break;
    default:
        break;
    }
    AssetListRowData row(0, code);
    row.m_detail = String::format("More %s...", section.c_str());
    target.addEntry(row);
}

// Returns the id of the list that was used. It differs from listID when that list is gone and a
// new search list was made, so callers should go on with the returned one.
int32_t AssetMgr::fillSoundCloudTracksList(const std::vector<AssetResID>& results, int32_t listID)
{
    AssetList* list = listByID(listID);
    if (list == nullptr) {
        list = &appendNewList(kListSearch);
    }
    // Done before the early return below, so that an answer without tracks still ends the loading
    // display.
    removeFirstRowOf(*list, AssetResID(kLoadingRow, kResTypeHeaderRow));
    std::size_t tracks = 0;
    for (const AssetResID& result : results) {
        tracks += result.restype == kResTypeSoundCloudTrack ? 1 : 0;
    }
    if (tracks == 0 || (list->m_type != kListSearch && list->m_type != kListAllTracks)) {
        return static_cast<int32_t>(list->m_id);
    }
    int shown = 0;
    for (const AssetResID& result : results) {
        if (result.restype != kResTypeSoundCloudTrack) {
            continue;
        }
        // The "More" row comes only when a fifth track turns up: four tracks show as four rows,
        // five as four rows and "More". An all-tracks list takes every track.
        if (list->m_type == kListSearch && shown == kSectionRows) {
            appendMoreRow(*list, String("SoundCloud Tracks"), 11);
            break;
        }
        list->addEntry(AssetListRowData(result.resid, kResTypeSoundCloudTrack));
        ++shown;
    }
    return static_cast<int32_t>(list->m_id);
}

int32_t AssetMgr::appendSoundCloudResults(int32_t listID, const std::vector<AssetResID>& results, bool morePending)
{
    return m_soundCloudLists != nullptr ? m_soundCloudLists->appendResults(m_lists, listID, results, morePending) : 0;
}

// Here type is a code for what to search, not a list type. 11 and 14 ask the service and return a
// list that is still loading; the others filter one of the fixed lists, with tracks for any code
// not named.
int32_t AssetMgr::createListByText(const String& text, uint32_t type)
{
    if (type == 11 || type == 14) {
        AssetList& list = appendNewList(type == 11 ? kListAllTracks : kListArtists);
        list.m_title = text;
        addHeaderRow(list, kLoadingRow);
        if (m_soundCloud != nullptr) {
            // The list's id goes with the request to tell which list it was made for.
            m_soundCloud->queueRequestWithId(
                type == 11 ? kRequestTracksByTitle : kRequestTracksByArtist, text, true, static_cast<int>(list.m_id));
        }
        return static_cast<int32_t>(list.m_id);
    }
    int32_t sourceID = m_fixedTracksID;
    if (type == 2) {
        sourceID = m_fixedAlbumsID;
    } else if (type == 3) {
        sourceID = m_fixedArtistsID;
    } else if (type == 4) {
        sourceID = m_fixedPlaylistsID;
    }
    // Unlike the temporary list of a search section, this one stays open for the caller, who has
    // to release it.
    const AssetList* filtered = createFilteredList(sourceID, text);
    return filtered != nullptr ? static_cast<int32_t>(filtered->m_id) : 0;
}

int32_t AssetMgr::createRecommendList(const AssetResID& resID)
{
    switch (resID.restype) {
    case kResTypeLocal:
    case kResTypeRecommendedLocal:
    case kResTypeSoundCloudTrack:
        return createSimilarList(resID);
    case kResTypeRecording:
        return createRecordingTracklistList(resID);
    default:
        return 0;
    }
}

// Unknown ids, 0 included, are ignored, so a caller may release a list that was never made. No
// pointer or reference to the list may be used afterwards.
void AssetMgr::releaseList(int32_t listID)
{
    AssetList* list = listByID(listID);
    if (list == nullptr) {
        return;
    }
    if (m_soundCloud != nullptr) {
        m_soundCloud->removeListTracks(listID);
    }
    m_lists.remove(list);
}

// Every call gives the four lists new ids, so an id kept from before no longer finds its list; ask
// fixedListID again.
void AssetMgr::recreateFixedLists()
{
    // Paired by position with types below. A further fixed list needs an entry in both arrays, a
    // higher loop bound and a case in fixedListID.
    int32_t* const ids[] = { &m_fixedAlbumsID, &m_fixedArtistsID, &m_fixedTracksID, &m_fixedPlaylistsID };
    const uint32_t types[] = { kListAlbums, kListArtists, kListAllTracks, kListPlaylists };
    for (std::size_t i = 0; i < 4; ++i) {
        releaseList(*ids[i]);
        *ids[i] = createList(types[i]);
    }
}

int32_t AssetMgr::fixedListID(uint32_t type) const
{
    switch (type) {
    case kListAlbums:
        return m_fixedAlbumsID;
    case kListArtists:
        return m_fixedArtistsID;
    case kListAllTracks:
        return m_fixedTracksID;
    case kListPlaylists:
        return m_fixedPlaylistsID;
    default:
        return 0;
    }
}

// Sorts the list and stores column and direction as one number, from which kSortAgain later
// restores both. In that mode the caller's reverse is overwritten.
void AssetMgr::sortList(int32_t listID, uint32_t mode, bool reverse)
{
    AssetList* list = listByID(listID);
    if (list == nullptr) {
        return;
    }
    if (mode == kSortAgain) {
        // The stored mode is a column code, plus 1 when reversed.
        const int32_t stored = m_editor.getSortMode(listID);
        // A stored 0 means no sort was chosen yet; the list is then sorted by position.
        const int32_t wanted = stored != 0 ? stored : static_cast<int32_t>(kSortPosition);
        const int32_t first = static_cast<int32_t>(kSortFirstColumn);
        // From 29 on, a column and its reversed form are a pair of codes. A stored 42 gives offset
        // 13, rounded down to 12, so base is 41 and reverse is true; a stored 41 gives offset 12
        // and the same base, not reversed.
        const int32_t offset = wanted < first ? wanted - 28 : wanted - first;
        const int32_t base = first + (offset & ~1); // rounded down to even
        reverse = wanted != base;
        mode = static_cast<uint32_t>(base);
    }
    m_database->sortList(*list, mode, &reverse);
    // reverse went to the database by address, so the value it holds after the sort is what gets
    // stored. Mode 0 is stored as 0 even when reversed, because 0 plus 1 would no longer read as
    // "none".
    m_editor.setSortMode(listID, reverse && mode != 0 ? static_cast<int32_t>(mode) + 1 : static_cast<int32_t>(mode));
}

int32_t AssetMgr::getSortMode(int32_t listID)
{
    return m_editor.getSortMode(listID);
}

// Returns the id itself rather than a flag, so the result can be used directly as a list id, with
// 0 for none.
int32_t AssetMgr::listExists(int32_t listID) const
{
    return listByID(listID) != nullptr ? listID : 0;
}

bool AssetMgr::getListType(int32_t listID, uint32_t& type) const
{
    const AssetList* list = listByID(listID);
    if (list == nullptr) {
        return false;
    }
    type = list->m_type;
    return true;
}

std::size_t AssetMgr::getListSize(int32_t listID) const
{
    const AssetList* list = listByID(listID);
    return list != nullptr ? list->count() : 0;
}

// position is the place in the list, counted from 0, while rowNumber is the entry's own number,
// which the other row queries expect. key and detail may be null when not wanted. On false nothing
// is written.
bool AssetMgr::getListEntry(
    int32_t listID, int position, int32_t& rowNumber, AssetResID& resID, String* key, String* detail) const
{
    const AssetList* list = listByID(listID);
    AssetListEntry* entry = nullptr;
    if (list == nullptr || !list->getEntry(position, entry)) {
        return false;
    }
    rowNumber = entry->m_rowIndex;
    resID = entry->m_resID;
    if (key != nullptr) {
        *key = entry->m_key;
    }
    if (detail != nullptr) {
        *detail = entry->m_detail;
    }
    return true;
}

// An empty text may mean an unknown list, an unknown row or a row without detail; the result
// doesn't tell them apart.
String AssetMgr::getListEntryDetail(int32_t listID, int32_t rowNumber) const
{
    const AssetList* list = listByID(listID);
    AssetListEntry* entry = nullptr;
    if (list == nullptr || !list->findEntryByRowIndex(rowNumber, entry)) {
        return String();
    }
    return entry->m_detail;
}

uint64_t AssetMgr::getListEntryID(int32_t listID, int32_t rowNumber) const
{
    const AssetList* list = listByID(listID);
    AssetListEntry* entry = nullptr;
    if (list == nullptr || !list->findEntryByRowIndex(rowNumber, entry)) {
        return 0;
    }
    return idFromText(entry->m_key.c_str());
}

// Gives the track behind a playlist entry, and the row's own id for other rows. An entry that
// can't be resolved still returns true, with the entry's id in out, so callers must look at its
// restype.
bool AssetMgr::resolveListRow(int32_t listID, int32_t rowNumber, AssetResID& out) const
{
    const AssetList* list = listByID(listID);
    AssetListEntry* entry = nullptr;
    if (list == nullptr || !list->findEntryByRowIndex(rowNumber, entry)) {
        return false;
    }
    out = entry->m_resID;
    AssetItem* asset = nullptr;
    if (entry->m_resID.restype == kResTypePlaylistEntry
        && m_database->resolveAsset(entry->m_resID, list->m_ownerKey, asset) && asset != nullptr) {
        out = asset->m_properties.m_resID;
    }
    return true;
}

// Stricter than resolveListRow: only local tracks, and playlist entries that resolve to an asset,
// give an id. Other rows, service tracks among them, give 0.
uint64_t AssetMgr::getListEntryAsset(int32_t listID, int32_t rowNumber) const
{
    const AssetList* list = listByID(listID);
    AssetListEntry* entry = nullptr;
    if (list == nullptr || !list->findEntryByRowIndex(rowNumber, entry)) {
        return 0;
    }
    if (entry->m_resID.restype == kResTypeLocal) {
        return entry->m_resID.toUInt64();
    }
    AssetItem* asset = nullptr;
    if (entry->m_resID.restype == kResTypePlaylistEntry
        && m_database->resolveAsset(entry->m_resID, list->m_ownerKey, asset) && asset != nullptr) {
        return asset->m_properties.m_resID.toUInt64();
    }
    return 0;
}

// Adds to rowNumbers without clearing it, one number for each row, so a track listed twice gives
// two. Rows are compared by their own id: a playlist entry is not resolved to its track first.
bool AssetMgr::findRowsOfAsset(int32_t listID, const AssetResID& resID, std::vector<int32_t>& rowNumbers) const
{
    const AssetList* list = listByID(listID);
    if (list == nullptr) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < static_cast<int>(list->count()); ++i) {
        AssetListEntry* entry = nullptr;
        list->getEntry(i, entry);
        if (entry->m_resID == resID) {
            rowNumbers.push_back(entry->m_rowIndex);
            found = true;
        }
    }
    return found;
}

// createSubList sets the flag on the list that was tapped, not on the list it made, so ask with
// the parent's id.
bool AssetMgr::isListFlagSet(int32_t listID) const
{
    const AssetList* list = listByID(listID);
    return list != nullptr && list->m_flag != 0;
}

// An unknown list counts as a non-track list, so a caller holding an outdated id won't treat its
// rows as tracks.
bool AssetMgr::isNonTrackList(int32_t listID) const
{
    const AssetList* list = listByID(listID);
    if (list == nullptr) {
        return true;
    }
    switch (list->m_type) {
    case 1:
    case 5:
    case 7:
    case 9:
    case 12:
        return false;
    default:
        return true;
    }
}

// Looks at the playlist's direct items only and stops at the first service track; playlists nested
// inside it are not searched.
bool AssetMgr::playlistHasSoundCloudTracks(int32_t listID, int32_t rowNumber) const
{
    const AssetList* list = listByID(listID);
    AssetListEntry* entry = nullptr;
    if (list == nullptr || !list->findEntryByRowIndex(rowNumber, entry)) {
        return false;
    }
    const auto playlist = m_database->findPlaylistByID(idFromText(entry->m_key.c_str()));
    if (!playlist) {
        return false;
    }
    for (const auto& item : playlist->m_items) {
        if (item->m_resType == kResTypeSoundCloudTrack) {
            return true;
        }
    }
    return false;
}

// An empty key stands for the current session, any other for a session of the history. On false
// the list is left untouched, so createSubList can still have it built by the database.
bool AssetMgr::fillHistoryList(AssetList& list, const String& keyText)
{
    std::shared_ptr<PlaylistData> session;
    if (keyText.isEmpty()) {
        session = m_database->getCurrentSession();
    } else {
        const uint64_t id = idFromText(keyText.c_str());
        for (const auto& node : m_database->getHistoryPlaylists()) {
            if (node->m_id == id) {
                session = node;
                break;
            }
        }
    }
    if (!session || session->isFolder()) {
        return false;
    }
    // Taken from the session itself, because an empty key names no id that createSubList could
    // have stored.
    list.m_ownerKey = session->m_id;
    for (const auto& entry : session->m_items) {
        if (entry->m_resType == kResTypeSoundCloudTrack) {
            // Its row arrives with the service's answer.
            if (m_soundCloudLists != nullptr) {
                m_soundCloudLists->addHistoryTrack(entry, list);
            }
            // Local rows are added now and service rows on arrival, so the list's order may differ
            // from the session's.
            continue;
        }
        // Must come before getAsset, which is asked for the result of this step.
        m_database->resolvePlaylistItem(entry, false);
        AssetItem* asset = entry->getAsset();
        if (asset == nullptr) {
            // A stand-in keeps the entry's texts on screen as a missing track.
            auto standIn = std::make_unique<AssetItem>(false);
            standIn->m_properties.m_title = entry->m_title;
            standIn->m_properties.m_artist = entry->m_artist;
            // Ownership passes through a raw pointer here. Keep the hand-over to the database
            // directly after it, as a return in between would leak the asset.
            asset = standIn.release();
            m_database->addAsset(asset); // the database owns its assets
            entry->setAssetPointer(asset);
        }
        const AssetProperties& p = asset->m_properties;
        AssetListRowData row(p.m_resID.resid, p.m_resID.restype);
        // Tracks without a persistent id are keyed by their guid, so a key isn't always a number.
        row.m_key = p.m_persistentID != 0 ? idText(p.m_persistentID) : p.m_guid;
        list.addEntry(row);
    }
    return true;
}

} // namespace zo::kesk
