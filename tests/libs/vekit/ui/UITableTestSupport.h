/*
 * Stands in for the application around a table: a data source that makes up rows and list ids, a
 * delegate that hands out cells, and cells that note what the table does to them. Tests set the
 * public fields, trigger the table and compare the recorded strings, so both the wording and the
 * order of the entries matter. Data source calls, delegate calls and cell calls go to separate
 * journals, which means their order relative to each other is not recorded.
 */
#pragma once

// A recording data source and delegate for the table tests.

#include <string>
#include <vector>

#include "UITestItems.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/IUITableDelegate.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableCell.h"
#include "vekit/ui/UITableRowInfo.h"

namespace zo::vekit::testing {

// Rows 0..rows-1 with row ids 100 + row and titles "Row <row>".
class FakeDataSource : public IUITableDataSource {
public:
    int numberOfRows(UITable*) override
    {
        calls.push_back("numberOfRows");
        return rows;
    }
    UITableRowInfo* rowInfo(UITable*, int row) override
    {
        // Written before the null check, so a refused row shows up in the journal as well.
        calls.push_back("rowInfo " + std::to_string(row));
        if (nullRows) {
            return nullptr;
        }
        // Returned empty and not kept here; id, title and content flag arrive later through
        // fillRow.
        return new UITableRowInfo();
    }
    void fillRow(UITable*, int row, UITableRowInfo* info) override
    {
        calls.push_back("fillRow " + std::to_string(row));
        info->rowId = 100 + row;
        info->title = String(("Row " + std::to_string(row)).c_str());
        info->needsContent = needsContent;
    }
    void getIndexRows(UITable*, std::vector<int>* out) override { *out = indexRows; }
    int createList(int type) override
    {
        calls.push_back("createList " + std::to_string(type));
        // The four creating methods share one counter, so ids follow the order of the calls
        // whatever the kind of list.
        return nextList++;
    }
    int createChildList(int parent, int rowId) override
    {
        calls.push_back("createChildList " + std::to_string(parent) + " " + std::to_string(rowId));
        return nextList++;
    }
    int createSearchList(int base, String text) override
    {
        calls.push_back("createSearchList " + std::to_string(base) + " " + text.toStdString());
        return nextList++;
    }
    int createRecommendListForRow(int list, int rowId) override
    {
        calls.push_back("createRecommendListForRow " + std::to_string(list) + " " + std::to_string(rowId));
        return nextList++;
    }
    void releaseList(int id) override { calls.push_back("releaseList " + std::to_string(id)); }
    bool getRowHeight(UITable*, int row, float* height) override
    {
        // Rows beyond the given heights return false and leave *height untouched, so the table
        // uses its default.
        if (row < static_cast<int>(heights.size())) {
            *height = heights[static_cast<size_t>(row)];
            return true;
        }
        return false;
    }

    // Calls other than rowInfo and fillRow.
    std::vector<std::string> listCalls() const
    {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            // Two entries carry a row number and are matched by their beginning; numberOfRows has
            // none and is compared whole. What remains are the calls that create and release
            // lists.
            if (c.rfind("rowInfo", 0) != 0 && c.rfind("fillRow", 0) != 0 && c != "numberOfRows") {
                out.push_back(c);
            }
        }
        return out;
    }

    int rows = 0;
    std::vector<float> heights;
    std::vector<int> indexRows;
    bool nullRows = false;
    bool needsContent = false;
    // Starts at 1, so a journalled id of 0 refers to a list that this source never created.
    int nextList = 1;
    std::vector<std::string> calls;
};

// A cell that journals the table's calls.
class RecordingCell : public UITableCell {
public:
    explicit RecordingCell(Journal* journal)
        : m_journal(journal)
    {
    }
    // Only journals, while the other overrides that journal also pass the call on to UITableCell.
    void prepareForReuse() override { m_journal->push_back("prepareForReuse"); }
    void setCellStyle(int style) override
    {
        m_journal->push_back("setCellStyle");
        UITableCell::setCellStyle(style);
    }
    void setRowInfo(const UITableRowInfo& info) override
    {
        m_journal->push_back("setRowInfo " + std::to_string(info.rowId));
        UITableCell::setRowInfo(info);
    }
    void setSelectionState(bool selected, bool highlighted) override
    {
        m_journal->push_back("setSelectionState");
        UITableCell::setSelectionState(selected, highlighted);
    }
    bool isTapAccepted(const UIPoint& a, const UIPoint& b) override
    {
        // Read at every tap, so a test may change it on a cell already in use.
        return refuseTaps ? false : UITableCell::isTapAccepted(a, b);
    }
    // Looks at x alone: in a cell 320 points wide and starting at 0, everything beyond 280 is the
    // handle.
    bool isAccessoryHit(const UIPoint& p) override { return dragHandle && p.x > getOrigin().x + getWidth() - 40; }

    bool refuseTaps = false;
    bool dragHandle = false;

private:
    // Not owned, so the journal has to outlive every call the table makes to the cell.
    Journal* m_journal;
};

class FakeDelegate : public IUITableDelegate {
public:
    void rowTapped(UITable*, const UIPoint&, int rowId, int touchId) override
    {
        calls.push_back("rowTapped " + std::to_string(rowId) + " " + std::to_string(touchId));
    }
    void rowRemovalFinished(UITable*, int rowId) override
    {
        calls.push_back("rowRemovalFinished " + std::to_string(rowId));
    }
    void rowMoved(UITable*, int from, int to) override
    {
        calls.push_back("rowMoved " + std::to_string(from) + " " + std::to_string(to));
    }
    UITableCell* createCell(UITable*) override
    {
        auto* cell = new RecordingCell(&cellJournal);
        // Both flags are copied at creation. Changing them on the delegate later affects only new
        // cells, which a test gets by setting the delegate again and reloading.
        cell->refuseTaps = refuseTaps;
        cell->dragHandle = dragHandles;
        return cell;
    }
    void rowNeedsContent(UITable*, int rowId) override { calls.push_back("rowNeedsContent " + std::to_string(rowId)); }

    std::vector<std::string> calls;
    // Shared by all cells of this delegate, so calls to different cells appear in one sequence.
    Journal cellJournal;
    bool refuseTaps = false;
    bool dragHandles = false;
};

} // namespace zo::vekit::testing
