// The streaming-service side of the browser lists: the requests that fill a
// list page by page, and the pages as they arrive.
#include "core/library/manager/AssetMgr.h"
#include "core/online/SoundCloudWeb.h"
#include "core/online/StreamObject.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// Code of the placeholder row that stands in a list while a page is awaited.
// appendSoundCloudResults finds the row by this same code, so adding and removing must agree on
// it.
constexpr int32_t kLoadingRow = 10;

// Request kinds of the lists that start by themselves.
int listRequestKind(uint32_t listType)
{
    switch (listType) {
    case 22:
        return 7; // the user's playlists
    case 24:
        return 18; // liked tracks
    case 25:
        return 17; // the user's own tracks
    case 26:
        return 20; // explore categories
    case 28:
        return 24; // the user's stream
    default:
        return 0;
    }
}

} // namespace

bool AssetMgr::startSoundCloudListRequest(uint32_t type, AssetList& list)
{
    // Kind 0 means the type does not start by itself. Type 23 is such a case, although
    // appendSoundCloudResults has an empty-list code for it.
    const int kind = listRequestKind(type);
    if (kind == 0) {
        return false;
    }
    if (m_soundCloud != nullptr) {
        m_soundCloud->queueRequestWithId(kind, String(), true, static_cast<int>(list.m_id));
    }
    // The row is added with or without a service object, so true tells the caller that the type is
    // handled here, not that a request was queued.
    addHeaderRow(list, kLoadingRow);
    return true;
}

void AssetMgr::requestSoundCloudChild(const AssetListEntry& row, AssetList& child)
{
    StreamObject record;
    if (m_soundCloud != nullptr && m_soundCloud->findTrack(row.m_resID, record)) {
        const int listID = static_cast<int>(child.m_id);
        // A category is asked for by its title, while playlists and the remaining types go by
        // record id.
        switch (row.m_resID.restype) {
        case kResTypeSoundCloudPlaylist:
            m_soundCloud->queueRequest(8, String("0"), record.m_id, true, listID);
            break;
        case kResTypeSoundCloudCategory:
            m_soundCloud->queueRequest(21, String("0"), record.m_title, true, listID);
            break;
        default:
            m_soundCloud->queueRequestWithId(12, record.m_id, true, listID);
            break;
        }
    }
    addHeaderRow(child, kLoadingRow);
}

void AssetMgr::startSoundCloudSearch(AssetList& list, const String& text)
{
    addHeaderRow(list, 9, "SoundCloud Results");
    addHeaderRow(list, kLoadingRow);
    if (m_soundCloud != nullptr) {
        m_soundCloud->queueRequestWithId(13, text, true, static_cast<int>(list.m_id));
    }
}

void AssetMgr::addSoundCloudHistoryTrack(const std::shared_ptr<PlaylistItem>& entry, AssetList& list)
{
    (void)entry;
    (void)list;
}

int32_t AssetMgr::appendSoundCloudResults(int32_t listID, const std::vector<AssetResID>& results, bool morePending)
{
    // The request carried only the list's id, so the list is looked up anew for each page; an id
    // that finds no list drops the page and answers 0.
    AssetList* list = listByID(listID);
    if (list == nullptr) {
        return 0;
    }
    // The loading row has to go before count() is read below, as it would otherwise stand in the
    // way of the empty test.
    removeFirstRow(*list, AssetResID(kLoadingRow, kResTypeHeaderRow));
    // The empty message is for a list that ends with nothing in it. An empty last page after
    // earlier rows adds no message.
    if (results.empty() && list->count() == 0 && !morePending) {
        int32_t code = 0;
        switch (list->m_type) {
        case 22:
            code = 12;
            break;
        case 23:
            code = 15;
            break;
        case 24:
            code = 13;
            break;
        case 25:
            code = 11;
            break;
        case 28:
            code = 14;
            break;
        default:
            break;
        }
        addHeaderRow(*list, code);
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        list->addEntry(AssetListRowData(results[i].resid, results[i].restype));
        // The heading follows the first category, not precedes it: three categories A, B, C give
        // A, Genres, B, C. A single category gets no heading.
        if (i == 0 && results[0].restype == kResTypeSoundCloudCategory && results.size() >= 2) {
            addHeaderRow(*list, 9, "Genres");
        }
    }
    if (morePending) {
        // The next page's call takes this row out again, which keeps the placeholder below the
        // rows loaded so far.
        addHeaderRow(*list, kLoadingRow);
    }
    return listID;
}

} // namespace zo::kesk
