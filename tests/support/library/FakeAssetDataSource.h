/*
 * Serves library lists from memory to browser code and logs several of the calls it gets. Datasets
 * act as templates under integer keys: creating a list from one copies its rows into a new list
 * with the next id, and the table methods find that list through the table's own list id. Keys -1,
 * -2 and -3 hold the rows for child, search and recommendation lists, so a test fills them with
 * setDatasetRows first. Releasing a list only records its id, and its rows stay readable.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "vekit/ui/UITable.h"

namespace browser_test {

// A library data source over lists held in memory. Each list has a type and
// rows (row id, asset); lists are made from a dataset (createList), a parent
// row (createChildList, type 2), a recommendation (type 22 rows) or a text.
// It records what it was asked.
class FakeAssetDataSource : public zo::kesk::AssetDataSource {
public:
    struct Row {
        int rowId;
        AssetResID asset;
        bool locked = false;
        bool folder = false;
        std::string title = "Row";
    };
    struct List {
        uint32_t type = 0;
        std::vector<Row> rows;
    };

    FakeAssetDataSource()
        : AssetDataSource(nullptr, nullptr)
    {
    }

    // The rows a dataset's lists get: count rows of restype, ids from firstId.
    void setDataset(int dataset, int restype, int count, int firstId = 100)
    {
        std::vector<Row> rows;
        for (int i = 0; i < count; ++i) {
            // Dataset 3 with count 2 and firstId 100 gives rows 100 and 101 with assets 3001 and
            // 3002. Row 1001 of a dataset would get the number of the next dataset's first asset.
            rows.push_back({ firstId + i, AssetResID(1000 * dataset + i + 1, restype) });
        }
        m_datasets[dataset] = rows;
    }
    void setDatasetRows(int dataset, std::vector<Row> rows) { m_datasets[dataset] = std::move(rows); }
    // A list made directly, with its type; returns its id.
    int addList(uint32_t type, std::vector<Row> rows = {})
    {
        // Ids rise from 501 and are not reused, so a released id cannot come to mean another list.
        const int id = m_nextId++;
        m_lists[id] = { type, std::move(rows) };
        return id;
    }
    // Null for an unknown id. The pointer stays valid while more lists are added, because map
    // nodes do not move.
    List* list(int id)
    {
        auto found = m_lists.find(id);
        return found != m_lists.end() ? &found->second : nullptr;
    }

    int numberOfRows(zo::vekit::UITable* table) override
    {
        List* shown = list(table->getListId());
        return shown != nullptr ? static_cast<int>(shown->rows.size()) : 0;
    }
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable*, int) override
    {
        // Made anew on each call and not kept here, so ownership passes to the caller.
        auto* info = new zo::kesk::UIMediaTableRowInfo();
        info->setCellType("MediaTCTrack");
        return info;
    }
    void fillRow(zo::vekit::UITable* table, int position, zo::vekit::UITableRowInfo* info) override
    {
        List* shown = list(table->getListId());
        // The cast is unchecked: info must be of the type that rowInfo makes.
        auto* media = static_cast<zo::kesk::UIMediaTableRowInfo*>(info);
        // An unknown list or a position out of range leaves info as it came.
        if (shown == nullptr || position < 0 || position >= static_cast<int>(shown->rows.size())) {
            return;
        }
        const Row& row = shown->rows[static_cast<std::size_t>(position)];
        media->rowId = row.rowId;
        media->title = zo::vekit::String(row.title.c_str());
        media->assetId = row.asset;
        media->shade = position % 2;
        media->rowState = (row.locked ? kRowLocked : 0) | (row.folder ? kRowIsFolder : 0);
        // The same two flags in a second encoding: a locked folder gets 0x4 | 0x10000 = 0x10004.
        media->checkState = (row.locked ? 0x4 : 0) | (row.folder ? 0x10000 : 0);
    }
    int createList(int type) override
    {
        // The list type doubles as the dataset key. A type without a dataset gives an empty list,
        // not a failure.
        auto found = m_datasets.find(type);
        return addList(static_cast<uint32_t>(type), found != m_datasets.end() ? found->second : std::vector<Row> {});
    }
    int createChildList(int parent, int row) override
    {
        // The parent and row are only recorded; every child list gets the same rows, whichever row
        // was opened.
        childLists.emplace_back(parent, row);
        auto found = m_datasets.find(-1);
        return addList(2, found != m_datasets.end() ? found->second : std::vector<Row> {});
    }
    int createSearchList(int, zo::vekit::String text) override
    {
        searches.push_back(text.c_str());
        auto found = m_datasets.find(-2);
        return addList(21, found != m_datasets.end() ? found->second : std::vector<Row> {});
    }
    void releaseList(int id) override { released.push_back(id); }
    int32_t getSortMode(int32_t) override { return 0; }
    bool getRowHeight(zo::vekit::UITable*, int, float*) override { return false; }
    void getIndexRows(zo::vekit::UITable*, std::vector<int>*) override { }
    // Records the request without reordering the rows, and does not keep the list id.
    void sortList(int, int key, bool descending) override { sorts.emplace_back(key, descending); }
    int createRecommendListForRow(int, int) override { return recommendations(); }
    int32_t createRecommendList(const AssetResID&) override { return recommendations(); }
    // Appends the row id of each match in list order. The result tells whether out holds anything,
    // so pass it in empty.
    bool findRowsOfAsset(int32_t id, const AssetResID& asset, std::vector<int32_t>& out) override
    {
        List* shown = list(id);
        if (shown == nullptr) {
            return false;
        }
        for (const Row& row : shown->rows) {
            if (row.asset == asset) {
                out.push_back(row.rowId);
            }
        }
        return !out.empty();
    }
    bool getRowAsset(int32_t id, int32_t rowId, AssetResID& out) override
    {
        List* shown = list(id);
        if (shown != nullptr) {
            for (const Row& row : shown->rows) {
                if (row.rowId == rowId) {
                    out = row.asset;
                    return true;
                }
            }
        }
        return false;
    }
    int32_t createListByText(const zo::vekit::String& text, uint32_t type) override
    {
        // Logged together with the texts of createSearchList, but the new list starts empty; a
        // test can fill it through list().
        searches.push_back(text.c_str());
        return addList(type);
    }
    void discardList(int32_t id) override { released.push_back(id); }
    bool getListType(int32_t id, uint32_t& type) override
    {
        List* found = list(id);
        if (found == nullptr) {
            return false;
        }
        type = found->type;
        return true;
    }
    bool rowPlaylistHasSoundCloudTracks(int32_t, int32_t) override { return playlistHasStreams; }

    std::vector<std::pair<int, int>> childLists;
    std::vector<std::string> searches;
    // Ids from both releaseList and discardList, in call order.
    std::vector<int> released;
    std::vector<std::pair<int, bool>> sorts;
    bool playlistHasStreams = false;

private:
    int recommendations()
    {
        auto found = m_datasets.find(-3);
        return addList(30, found != m_datasets.end() ? found->second : std::vector<Row> {});
    }

    std::map<int, std::vector<Row>> m_datasets;
    std::map<int, List> m_lists;
    int m_nextId = 501;
};

} // namespace browser_test
