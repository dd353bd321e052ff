// The pages of SoundCloud results as they arrive in a browser list.
#include "core/library_manager/BrowserListRows.h"
#include "core/library_manager/SoundCloudAssetManager.h"

namespace zo::kesk {

namespace {

// The message a SoundCloud list shows when it stays empty; 0 for none.
int32_t emptyListMessage(uint32_t listType)
{
    switch (listType) {
    case 22:
        return 12; // no playlists
    case 23:
        return 15; // an empty playlist
    case 24:
        return 13; // no liked tracks
    case 25:
        return 11; // no own tracks
    case 28:
        return 14; // an empty stream
    default:
        return 0;
    }
}

} // namespace

int32_t SoundCloudAssetManager::appendResults(zo::vekit::SimplePtrArray<AssetList*>& lists, int32_t listId,
    const std::vector<AssetResID>& results, bool morePending)
{
    AssetList* list = nullptr;
    for (AssetList* candidate : lists) {
        if (listId > 0 && candidate->m_id == static_cast<uint32_t>(listId)) {
            list = candidate;
            break;
        }
    }
    if (list == nullptr) {
        return 0;
    }
    removeFirstRowOf(*list, AssetResID(kLoadingRow, kResTypeHeaderRow));
    if (results.empty() && list->count() == 0 && !morePending) {
        addHeaderRow(*list, emptyListMessage(list->m_type));
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        list->addEntry(AssetListRowData(results[i].resid, results[i].restype));
        // The first explore category is the featured one; the genres follow.
        if (i == 0 && results[0].restype == kResTypeSoundCloudCategory && results.size() >= 2) {
            addHeaderRow(*list, kSectionTitleRow, "Genres");
        }
    }
    if (morePending) {
        addHeaderRow(*list, kLoadingRow);
    }
    return listId;
}

} // namespace zo::kesk
