#pragma once

#include <memory>
#include <vector>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/Size.h"
#include "vekit/base/String.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIScrollerBehavior.h"
#include "vekit/ui/UIScrollerTouch.h"
#include "vekit/ui/UITableDataItem.h"

namespace zo::vekit {

class IUITableDataSource;
class IUITableDelegate;
class UIAnimation;
class UIImage;
class UIStretchImage;
class UITableCell;
class UITableRowInfo;
class UITextLabel;

// The toolkit's scrolling list. Rows (number, heights, contents) come from
// a data source; each row near the visible area is shown by a reusable cell
// that the delegate may supply; taps, reorders and finished removals go to
// the delegate. Besides the rows the table keeps the data source's shown
// and base list ids, per-row selection, check and alternate states, an
// optional index bar (plain or alphabetical) and a scroll indicator.
//
// Coordinates are the toolkit's (y up); rows run downwards from the content
// top, and offset = content top - table top grows as the list scrolls on.
// The owner calls updateTick once per display frame. Main thread only.
class UITable : public UIScrollerBehavior<UIItem> {
public:
    static constexpr float kDefaultRowHeight = 48.0f;
    // Cells are laid out this many points beyond both edges.
    static constexpr float kLayoutMargin = 60.0f;
    // Rows a data source may report; more are refused with a log line.
    static constexpr int kMaxRows = 1000000;

    UITable();
    ~UITable() override;

    void draw(const UIRect& clip) override;
    // "image" background; "cellheight" the default row height.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    // Inside the table the table itself is hit; it routes to its cells.
    bool hitTest(const UIPoint& p, UIItem*& hit) override;
    void touchBegan(const UIPoint& p, int touchId, UIItem** handler) override;
    void touchMoved(const UIPoint& p, int touchId) override;
    void touchEnded(const UIPoint& p, int touchId) override;
    void touchCancelled(const UIPoint& p, int touchId) override;
    void layoutContents() override;
    void animationFinished(int childSerial) override;
    void childRemoved(int childSerial) override;
    void updateScrolling() override;
    void clampScrollOffset(float factor) override;

    // --- Configuration ---
    void setDefaultRowHeight(Size<float> size);
    void setDataSource(IUITableDataSource* dataSource);
    // A new delegate replaces every existing cell with its own.
    void setDelegate(IUITableDelegate* delegate);
    void setCellStyle(int style);
    void setCellMode(int mode);
    int getCellMode() const { return m_cellMode; }
    void setIndexBar(bool show, bool alphabetical);

    // --- Rows and lists ---
    void reloadData();
    // Gives the rows within 60 points of the visible area their cells and
    // places them.
    void layoutCells();
    bool refreshRow(int rowId);
    void showList(int type);
    void showChildList(int parentListId, int rowId);
    void showRecommendList(int listId, int rowId);
    void setList(int listId);
    void resetList(int listId);
    void setSearchText(const String& text);
    void sortList(int key, bool order);
    int getListId() const { return m_shownListId; }
    int getBaseListId() const { return m_baseListId; }

    // --- Row queries (row indexes from 0) ---
    int getRowIdAt(const int& index);
    bool getRowCheckStateAt(int index, int* state);
    bool findRowIndexById(int rowId, int* index);
    bool findVisibleRowIndex(int rowId, int* index);
    bool findRowInfo(int rowId, UITableRowInfo** info);
    // The row at a distance (points) down from the content top.
    int rowAtOffset(float offset) const;

    // --- States ---
    void setRowSelection(int index, bool selected, bool highlighted);
    bool setRowSelectionById(int rowId, bool selected, bool highlighted);
    void clearSelection();
    void getSelectedRowIds(std::vector<int>* out) const;
    bool getFirstSelectedRow(int* index) const;
    void setRowCheckState(int state, int rowId);
    bool getRowCheckState(int rowId, int* state) const;
    void clearCheckStates();
    void getRowIdsWithCheckState(int state, std::vector<int>* out) const;
    void setRowAlternateState(int rowId, bool on);
    void clearAlternateStates();
    // Fades the row's cell and moves the rows below up; the delegate hears
    // rowRemovalFinished when the next child animation ends.
    void removeRowAnimated(int rowId);
    void invalidateCellCaches();

    // --- Scrolling ---
    void updateTick();
    // Shows a fractional row at the top; animated when duration (s) > 0.
    void scrollToRow(bool clampToLastPage, float row, double duration);
    float getScrollRow() const;
    bool isIdle() const;
    void consumeTap(int touchId);
    void setDragThresholds(float horizontal, float vertical);

    // --- Inspection ---
    int rowCount() const { return m_rowCount; }
    float totalHeight() const { return m_totalHeight; }
    float scrollOffset() const { return m_contentTop - top(); }
    const UITableDataItem* rowRecord(int index) const;
    const std::vector<UITableCell*>& visibleCells() const { return m_visibleCells; }
    const std::vector<UITableCell*>& freeCells() const { return m_freeCells; }
    size_t cellCount() const { return m_allCells.size(); }
    int indexMode() const { return m_indexMode; }
    // The letter labels of the alphabetical index, in order.
    std::vector<String> indexLetters() const;
    UIStretchImage* scrollIndicator() const { return m_scrollIndicator; }
    UITextLabel* indexOverlay() const { return m_indexOverlay; }
    UIImage* indexBar() const { return m_indexBar; }
    size_t openTouchCount() const { return m_touches.count(); }

private:
    float top() const { return getOrigin().y + getHeight(); }
    UITableRowInfo* loadRowInfo(int row);
    UITableCell* takeCell();
    void buildIndexLetters();
    void updateScrollIndicator();
    void scrollBarTouch(const UIPoint& p);
    // The row drag's step of a layout; the dragged cell or null.
    UITableCell* stepRowDrag(float* centerY);
    UITableCell* draggedCell() const;
    UIScrollerTouch* findTouch(int touchId, size_t* index) const;
    UITableCell* visibleCellAt(const UIPoint& p) const;
    UIItem* targetOf(const UIScrollerTouch& touch);
    void releaseShownIfSearch();
    void replaceLists(int listId);
    void addVelocitySample();

    IUITableDataSource* m_dataSource = nullptr;
    IUITableDelegate* m_delegate = nullptr;
    UIImage* m_background;
    UIImage* m_indexBar;
    UIStretchImage* m_scrollIndicator;
    UITextLabel* m_indexOverlay;
    // One record per row, in row order.
    std::vector<UITableDataItem> m_rows;
    std::vector<UITableCell*> m_allCells;
    std::vector<UITableCell*> m_visibleCells;
    std::vector<UITableCell*> m_freeCells;
    int m_rowCount = 0;
    float m_defaultRowHeight = kDefaultRowHeight;
    int m_firstRow = 0;
    int m_endRow = 0;
    int m_cellStyle = 0;
    float m_contentX = 0;
    float m_contentTop = 0;
    float m_totalHeight = 0;
    bool m_indicatorShown = false;
    bool m_movedThisFrame = false;
    std::unique_ptr<UIAnimation> m_scrollAnimation;
    struct VelocitySample {
        float contentTop = 0;
        double time = 0;
    };
    VelocitySample m_samples[4];
    int m_sampleCount = 0;
    // 0 none, 2 index bar, 3 alphabetical letters.
    int m_indexMode = 0;
    int m_letterStep = 0;
    std::vector<int> m_indexRows;
    int m_removingRowId = 0;
    bool m_removalPending = false;
    float m_lastX = 0;
    float m_lastTop = 0;
    int m_shownListId = 0;
    int m_baseListId = 0;
    int m_cellMode = 0;
    int m_dragOriginRow = -1;
    float m_verticalThreshold = 20;
    float m_horizontalThreshold = 40;
    SimplePtrArray<UIScrollerTouch*> m_touches;
    SimplePtrArray<UITextLabel*> m_letterLabels;
};

} // namespace zo::vekit
