#pragma once

#include <vector>

#include "vekit/base/String.h"

namespace zo::vekit {

class UITable;
class UITableRowInfo;

// Where a table gets its rows and lists. List ids are the data source's own;
// 0 means no list. Not owned by the table.
class IUITableDataSource {
public:
    virtual ~IUITableDataSource() = default;

    // Rows of the table's shown list (UITable::getListId).
    virtual int numberOfRows(UITable* table) = 0;
    virtual bool spareSourceFlag() { return true; }
    // A new row info owned by the table from then on, or null.
    virtual UITableRowInfo* rowInfo(UITable* table, int row) = 0;
    virtual void fillRow(UITable* table, int row, UITableRowInfo* info) = 0;
    // In alphabetical index mode: 27 row indexes, the first row for "#"
    // then the first row of each letter "A" to "Z".
    virtual void getIndexRows(UITable*, std::vector<int>*) { }
    virtual int createList(int) { return 0; }
    virtual int createChildList(int, int) { return 0; }
    virtual int createSearchList(int, String) { return 0; }
    // Must accept 0 and ids released before.
    virtual void releaseList(int) { }
    virtual void sortList(int, int, bool) { }
    virtual int spareSourceValue() { return 0; }
    // The list of tracks recommended for a row's track.
    virtual int createRecommendListForRow(int, int) { return 0; }
    // True with a height (points) overrides the table's default row height.
    virtual bool getRowHeight(UITable*, int, float*) { return false; }
};

} // namespace zo::vekit
