/*
 * Supplies table rows that are computed from their index, with no stored track data. A list has to
 * be created first, because the row count stays 0 while m_list is 0. The table then gets an info
 * object from rowInfo and has it filled by fillRow. Sort and child list requests are written to
 * public vectors that a test can read afterwards.
 */
#pragma once

#include <utility>
#include <vector>

#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "vekit/ui/IUITableDataSource.h"

namespace browser_test {

// A data source of one list of track rows (ids 100, 101, ...), every third
// row a folder; it records the sort requests it gets.
class FakeMediaDataSource : public zo::vekit::IUITableDataSource {
public:
    explicit FakeMediaDataSource(int rows)
        : m_rows(rows)
    {
    }
    int numberOfRows(zo::vekit::UITable*) override { return m_list != 0 ? m_rows : 0; }
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable*, int) override
    {
        // The object is handed over as a raw pointer and not remembered here, so releasing it is
        // up to the receiver.
        auto* info = new zo::kesk::UIMediaTableRowInfo();
        info->setCellType("MediaTCTrack");
        return info;
    }
    void fillRow(zo::vekit::UITable*, int row, zo::vekit::UITableRowInfo* info) override
    {
        // The unchecked cast relies on info being an object that rowInfo made.
        auto* media = static_cast<zo::kesk::UIMediaTableRowInfo*>(info);
        media->rowId = 100 + row;
        media->title = "Row";
        media->assetId = AssetResID(row + 1, 1);
        media->shade = row % 2;
        // Rows 2, 5, 8 and so on carry the folder flag. Row 2, for example, gets id 102, asset
        // resid 3, shade 0 and 0x10000 in both state fields.
        const int folder = row % 3 == 2 ? 0x10000 : 0;
        media->checkState = folder;
        media->rowState = static_cast<uint32_t>(folder);
    }
    // The type doubles as the list id, so creating type 0 leaves the source empty.
    int createList(int type) override { return m_list = type; }
    int createChildList(int parent, int row) override
    {
        childLists.emplace_back(parent, row);
        return m_list = 50;
    }
    int createRecommendListForRow(int, int) override { return m_list = 60; }
    // Only the request is recorded; the rows keep their order.
    void sortList(int, int key, bool descending) override { sorts.emplace_back(key, descending); }

    std::vector<std::pair<int, bool>> sorts;
    std::vector<std::pair<int, int>> childLists;

private:
    int m_rows;
    int m_list = 0;
};

} // namespace browser_test
