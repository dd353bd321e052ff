/*
 * Supplies row counts, row info objects and row contents for the tables that the browser serves
 * itself. The table id picks the source: one of two fixed category lists or m_searchHistory. The
 * row id written by fillRow is what handleRowTapped later receives, so the ids here and the
 * choices there must agree.
 */
#include "IStreamingAccount.h"

#include "UIMediaBrowser.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "vekit/base/AddOwned.h"
#include "vekit/ui/UITable.h"
#include <memory>

// The browser's own tables: the local categories, the streaming categories
// and the search history. The table's id is the pane kind that shows it.

namespace zo::kesk {

namespace {

// datasetId becomes the row id, and the tap code chooses the pane by it: local id 3 opens kind 6,
// id 8 opens kind 4. Changing a number here changes what the tap opens.
struct CategoryRow {
    const char* title;
    int datasetId;
    const char* icon;
};

constexpr CategoryRow kLocalCategories[] = {
    { "Songs", 1, "" },
    { "Playlists", 8, "" },
    { "Artists", 3, "" },
    { "Albums", 6, "" },
    { "Genre", 11, "" },
};

constexpr CategoryRow kStreamingCategories[] = {
    { "Stream", 28, "browser/soundcloud/sc_icon_stream.png" },
    { "Likes", 24, "browser/soundcloud/sc_icon_likes.png" },
    { "Playlists", 22, "browser/soundcloud/sc_icon_playlists.png" },
    { "Tracks", 25, "browser/soundcloud/sc_icon_tracks.png" },
    { "Explore", 26, "browser/soundcloud/sc_icon_explore.png" },
};
constexpr int kStreamingCategoryCount = sizeof(kStreamingCategories) / sizeof(kStreamingCategories[0]);

// Signed out, only the last category ("Explore") needs no account.
bool streamingSignedIn()
{
    IStreamingAccount* account = streamingAccount();
    return account != nullptr && account->isLoggedIn();
}

int tableKind(zo::vekit::UITable* table)
{
    return table != nullptr ? table->getId() : 0;
}

} // namespace

int UIMediaBrowser::numberOfRows(zo::vekit::UITable* table)
{
    switch (tableKind(table)) {
    case kKindLocalCategories:
        return static_cast<int>(std::size(kLocalCategories));
    case kKindStreamingCategories:
        // Must match the index mapping in fillRow: one row when signed out, the full list
        // otherwise.
        return streamingSignedIn() ? kStreamingCategoryCount : 1;
    case kKindSearchHistory:
        return static_cast<int>(m_searchHistory.size());
    default:
        return 0;
    }
}

zo::vekit::UITableRowInfo* UIMediaBrowser::rowInfo(zo::vekit::UITable* table, int)
{
    const char* cellType = nullptr;
    switch (tableKind(table)) {
    case kKindLocalCategories:
    case kKindSearchHistory:
        cellType = "MediaTCGroup";
        break;
    case kKindStreamingCategories:
        cellType = "MediaTCRecording";
        break;
    default:
        return new zo::vekit::UITableRowInfo(); // the table owns its row infos
    }
    auto* info = new UIMediaTableRowInfo();
    info->setCellType(cellType);
    return info;
}

void UIMediaBrowser::fillRow(zo::vekit::UITable* table, int row, zo::vekit::UITableRowInfo* info)
{
    auto* media = dynamic_cast<UIMediaTableRowInfo*>(info);
    // The count is taken again here, so row 3 asked for after a sign-out is left unfilled, as the
    // table then has one row.
    if (media == nullptr || row < 0 || row >= numberOfRows(table)) {
        return;
    }
    const CategoryRow* category = nullptr;
    switch (tableKind(table)) {
    case kKindLocalCategories:
        category = &kLocalCategories[row];
        break;
    case kKindStreamingCategories:
        // Signed out, row 0 maps to index 5 - 1 = 4, which is why "Explore" has to stay last in
        // the array.
        category = &kStreamingCategories[streamingSignedIn() ? row : kStreamingCategoryCount - 1];
        break;
    case kKindSearchHistory:
        media->title = *m_searchHistory[static_cast<std::size_t>(row)];
        // For history the row id is the index itself; handleRowTapped uses it to look the text up
        // in m_searchHistory.
        media->rowId = row;
        break;
    default:
        return;
    }
    if (category != nullptr) {
        media->title = category->title;
        media->rowId = category->datasetId;
        media->iconPath = category->icon;
    }
    // Alternates 0 and 1 from row to row.
    media->shade = row % 2;
}

void UIMediaBrowser::addSearchHistory(const zo::vekit::String& text)
{
    zo::vekit::addOwned(m_searchHistory, std::make_unique<zo::vekit::String>(text));
}

} // namespace zo::kesk
