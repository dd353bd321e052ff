/*
 * Shows a long list of rows through a limited set of recycled cells. reloadData asks the data
 * source for the row count and heights and keeps one record per row with its running offset; a
 * row's info is loaded later, when first needed. layoutCells finds the rows in view, matches them
 * to cells by key, fills cells for new rows and places them downwards from m_contentTop, with y
 * growing upwards. Selection lives in the records, check and alternate states in the row infos, so
 * they outlast the cell that shows them, but not a reload from the data source.
 */
#include "vekit/ui/UITable.h"

#include <algorithm>
#include <cmath>

#include "vekit/base/Logger.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/IUITableDelegate.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITableCell.h"
#include "vekit/ui/UITableRowInfo.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::vekit {

// A const at namespace scope is private to its file by default; extern lets other files refer to
// it.
extern const bool kUITableRegistered = true;

namespace {

UIItemRegistrar<UITable> s_registrar("uitable");

// Keys of row records, unique for the life of the process; main thread only.
int32_t g_nextRowKey = 1;

// Seconds and easing of the cell moves of a row drag and of a removal.
constexpr float kDragMoveDuration = 0.25f;
constexpr float kRemovalDuration = 0.3f;
// The index bar sits this many points left of the right edge.
constexpr float kIndexInset = 8.0f;
// One letter slot of the alphabetical index, in points.
constexpr float kLetterSlot = 11.0f;
constexpr UIColor kLetterColor { 0.44f, 0.44f, 0.44f, 1.0f };

// Both sides must be 0: draw takes such a clip rect as "no clip", while a rect with only one zero
// side still clips everything away.
bool isEmptyRect(const UIRect& r)
{
    return r.size.width == 0 && r.size.height == 0;
}

// A reused cell shows another row: while its new texts wait for their turn
// (TextRenderBudget) it shows them blank, never the old row's words.
void dropRenderedTexts(UIItem& item)
{
    if (auto* label = dynamic_cast<UITextLabel*>(&item)) {
        label->purgeTextures(true);
    }
    for (UIItem* child : item.getChildren()) {
        dropRenderedTexts(*child);
    }
}

} // namespace

UITable::UITable()
{
    m_background = new UIImage();
    addChild(m_background);
    m_indexBar = new UIImage();
    m_indexBar->setHidden(true);
    addChild(m_indexBar);
    m_scrollIndicator = new UIStretchImage();
    m_scrollIndicator->setAlpha(0);
    m_scrollIndicator->setEndCaps(4, 4);
    m_scrollIndicator->setTouchable(false);
    addChild(m_scrollIndicator);
    m_indexOverlay = new UITextLabel();
    m_indexOverlay->setTextAreaSize(128, 128);
    m_indexOverlay->setTouchable(false);
    m_indexOverlay->setAlpha(0);
    addChild(m_indexOverlay);
}

// Calls the data source, which must therefore still be alive when a table that has one is
// destroyed.
UITable::~UITable()
{
    m_scrollAnimation.reset();
    if (m_dataSource) {
        m_dataSource->releaseList(m_baseListId);
        m_dataSource->releaseList(m_shownListId);
    }
}

void UITable::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>)
{
    if (!item.images[0].isEmpty()) {
        m_background->setImage(item.images[0], true);
    }
    if (item.markerHeight > 0) {
        m_defaultRowHeight = item.markerHeight;
        layoutCells();
    }
}

void UITable::setDefaultRowHeight(Size<float> size)
{
    m_defaultRowHeight = size.height;
    layoutCells();
}

void UITable::setDataSource(IUITableDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

// Cells are made by the delegate's createCell, so a new delegate must not inherit those of the old
// one. The three lists are emptied before the children are removed, so none of them keeps a
// pointer to a removed cell. A null delegate leaves the present cells in use.
void UITable::setDelegate(IUITableDelegate* delegate)
{
    if (delegate && !m_allCells.empty()) {
        const std::vector<UITableCell*> cells = m_allCells;
        m_allCells.clear();
        m_visibleCells.clear();
        m_freeCells.clear();
        for (UITableCell* cell : cells) {
            removeChild(cell);
        }
    }
    m_delegate = delegate;
}

void UITable::setCellStyle(int style)
{
    m_cellStyle = style;
    reloadData();
}

// Reaches the free cells too. Rows that get a cell later receive the mode through their info in
// layoutCells.
void UITable::setCellMode(int mode)
{
    m_cellMode = mode;
    for (UITableCell* cell : m_allCells) {
        cell->setCellMode(mode);
    }
}

// Mode 0 is no index, 2 the plain bar and 3 the letters. Mode 3 is set even when show is false,
// but draw skips the letters while the bar is hidden. The index rows are fetched by reloadData,
// and only in mode 3.
void UITable::setIndexBar(bool show, bool alphabetical)
{
    m_indexBar->setHidden(!show);
    m_indexMode = show ? 2 : 0;
    if (alphabetical) {
        m_indexMode = 3;
        buildIndexLetters();
    }
    m_indexBar->setTouchable(false);
}

// Returns null outside the list. The pointer leads into m_rows, so it must not be kept across a
// reload, which may move or drop the records.
const UITableDataItem* UITable::rowRecord(int index) const
{
    return index >= 0 && index < m_rowCount ? &m_rows[static_cast<size_t>(index)] : nullptr;
}

// Asks the data source for the info on first use and stores it in the record, which owns it from
// then on. The caller must pass a valid row; the result is null when there is no data source or it
// returns no info.
UITableRowInfo* UITable::loadRowInfo(int row)
{
    UITableDataItem* record = &m_rows[static_cast<size_t>(row)];
    if (!record->rowInfo && m_dataSource) {
        if (UITableRowInfo* info = m_dataSource->rowInfo(this, row)) {
            m_dataSource->fillRow(this, row, info);
            record->rowInfo.reset(info);
        }
    }
    return record->rowInfo.get();
}

void UITable::reloadData()
{
    if (m_dataSource) {
        int n = m_dataSource->numberOfRows(this);
        if (n < 0) {
            zo::logger::Logger::instance().logf("UITable: data source reports %d rows; showing none\n", n);
            n = 0;
        } else if (n > kMaxRows) {
            zo::logger::Logger::instance().logf(
                "UITable: data source reports %d rows; showing the first %d\n", n, kMaxRows);
            n = kMaxRows;
        }
        // Records are kept across reloads (their keys with them), so a
        // reload of a list of the same length allocates nothing.
        if (m_rows.size() < static_cast<size_t>(n)) {
            m_rows.reserve(static_cast<size_t>(n));
            while (m_rows.size() < static_cast<size_t>(n)) {
                m_rows.emplace_back().key = g_nextRowKey++;
            }
        }
        // Cuts the records of a list that became shorter. Their keys are gone with them; rows
        // added later get new ones.
        m_rows.resize(static_cast<size_t>(n));
        m_rowCount = n;
        m_totalHeight = 0;
        for (int i = 0; i < n; ++i) {
            UITableDataItem* record = &m_rows[static_cast<size_t>(i)];
            record->rowInfo.reset();
            float h = m_defaultRowHeight;
            // One NaN or infinite height would spoil m_totalHeight and the offset of every later
            // row, so it is replaced by the default, as is a height the source does not supply.
            if (!m_dataSource->getRowHeight(this, i, &h) || !std::isfinite(h)) {
                h = m_defaultRowHeight;
            }
            // A negative height would run rows backwards; it counts as 0.
            h = std::max(h, 0.0f);
            record->height = h;
            // The offset is the distance from the top of the list to the top of the row: heights
            // 44, 60 and 44 give offsets 0, 44 and 104 and a total of 148.
            record->offset = m_totalHeight;
            m_totalHeight += h;
            record->selected = 0;
            record->highlighted = 0;
        }
        layoutCells();
        m_indexRows.clear();
        if (m_indexMode == 3) {
            m_dataSource->getIndexRows(this, &m_indexRows);
        }
    }
    // Puts the top of row 0 at the top edge of the table, so a reload scrolls back to the start.
    m_contentTop = getCenter().y + getHeight() / 2;
    // Keys survive a reload, and layoutCells does not refill a cell whose key still matches.
    // Freeing the visible cells makes the next layout fill them from the new infos.
    for (UITableCell* cell : m_visibleCells) {
        m_freeCells.push_back(cell);
    }
    m_visibleCells.clear();
    if (getHeight() > 0) {
        layoutCells();
    }
    m_touches.clear();
}

// Refills the row in place and returns true when a visible cell shows it. Otherwise it returns
// false, having at most discarded the stored info.
bool UITable::refreshRow(int rowId)
{
    if (!m_dataSource) {
        return false;
    }
    for (UITableCell* cell : m_visibleCells) {
        const int index = cell->rowIndex();
        if (cell->rowId() != rowId || index < 0 || index >= m_rowCount) {
            continue;
        }
        UITableDataItem* record = &m_rows[static_cast<size_t>(index)];
        if (!record->rowInfo) {
            record->rowInfo.reset(m_dataSource->rowInfo(this, index));
        }
        if (!record->rowInfo) {
            continue;
        }
        m_dataSource->fillRow(this, index, record->rowInfo.get());
        record->rowInfo->cellMode = m_cellMode;
        cell->setRowInfo(*record->rowInfo);
        cell->setName(String("cell") + String(index));
        return true;
    }
    // The row is not on screen: dropping its info is enough, since loadRowInfo fetches it again
    // when it is next needed.
    for (int i = 0; i < m_rowCount; ++i) {
        UITableDataItem* record = &m_rows[static_cast<size_t>(i)];
        if (record->rowInfo && record->rowInfo->rowId == rowId) {
            record->rowInfo.reset();
            break;
        }
    }
    return false;
}

// Makes one list both the base and the shown one, which ends a search. It releases nothing; the
// callers deal with the old ids first.
void UITable::replaceLists(int listId)
{
    m_shownListId = listId;
    m_baseListId = listId;
    reloadData();
}

void UITable::showList(int type)
{
    if (!m_dataSource) {
        return;
    }
    m_dataSource->releaseList(m_shownListId);
    m_dataSource->releaseList(m_baseListId);
    replaceLists(m_dataSource->createList(type));
}

void UITable::showChildList(int parentListId, int rowId)
{
    if (!m_dataSource) {
        return;
    }
    m_dataSource->releaseList(m_shownListId);
    m_dataSource->releaseList(m_baseListId);
    replaceLists(m_dataSource->createChildList(parentListId, rowId));
}

void UITable::showRecommendList(int listId, int rowId)
{
    if (!m_dataSource) {
        return;
    }
    m_dataSource->releaseList(m_shownListId);
    m_dataSource->releaseList(m_baseListId);
    replaceLists(m_dataSource->createRecommendListForRow(listId, rowId));
}

// The shown id differs from the base id only while search results are shown. Callers must have
// checked m_dataSource.
void UITable::releaseShownIfSearch()
{
    if (m_shownListId != m_baseListId) {
        m_dataSource->releaseList(m_shownListId);
    }
}

// Releases a search list that is being shown, but not the base list it replaces; resetList
// releases neither.
void UITable::setList(int listId)
{
    if (!m_dataSource) {
        return;
    }
    releaseShownIfSearch();
    replaceLists(listId);
}

void UITable::resetList(int listId)
{
    if (!m_dataSource) {
        return;
    }
    replaceLists(listId);
}

void UITable::setSearchText(const String& text)
{
    if (!m_dataSource) {
        return;
    }
    releaseShownIfSearch();
    if (text.isEmpty()) {
        m_shownListId = m_baseListId;
    } else {
        // Searches the base list, not the previous results, so shortening the text brings rows
        // back.
        m_shownListId = m_dataSource->createSearchList(m_baseListId, text);
    }
    // With an id of 0 there is nothing to load, and the rows already on screen stay.
    if (m_shownListId != 0) {
        reloadData();
    }
}

// Passes the order on to the data source only; the records and cells here change at the next
// reloadData.
void UITable::sortList(int key, bool order)
{
    if (m_dataSource) {
        m_dataSource->sortList(m_shownListId, key, order);
    }
}

// Loads the row's info if needed. Returns -1 for an index outside the list and for a row without
// info.
int UITable::getRowIdAt(const int& index)
{
    if (index < 0 || index >= m_rowCount) {
        return -1;
    }
    const UITableRowInfo* info = loadRowInfo(index);
    return info ? info->rowId : -1;
}

bool UITable::getRowCheckStateAt(int index, int* state)
{
    // One comparison covers both ends: as unsigned, -1 becomes a huge number and fails the test
    // like an index past the end.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(m_rowCount)) {
        return false;
    }
    const UITableRowInfo* info = loadRowInfo(index);
    if (!info) {
        return false;
    }
    *state = info->checkState;
    return true;
}

// Loads the info of each row up to the match, so a search for an id that is far down or absent can
// load the whole list. findRowInfo looks only at infos already loaded.
bool UITable::findRowIndexById(int rowId, int* index)
{
    for (int i = 0; i < m_rowCount; ++i) {
        const UITableRowInfo* info = loadRowInfo(i);
        if (info && info->rowId == rowId) {
            *index = i;
            return true;
        }
    }
    return false;
}

bool UITable::findVisibleRowIndex(int rowId, int* index)
{
    for (UITableCell* cell : m_visibleCells) {
        if (cell->rowId() == rowId) {
            *index = rowAtOffset(m_contentTop - cell->getCenter().y);
            return true;
        }
    }
    return false;
}

// Hands out a pointer that the record still owns; it becomes invalid when a reload or refreshRow
// discards the info.
bool UITable::findRowInfo(int rowId, UITableRowInfo** info)
{
    for (int i = 0; i < m_rowCount; ++i) {
        UITableRowInfo* loaded = m_rows[static_cast<size_t>(i)].rowInfo.get();
        if (loaded && loaded->rowId == rowId) {
            *info = loaded;
            return true;
        }
    }
    return false;
}

// Finds the row at a distance below the top of the list by guessing from the average height, then
// walking to the exact row. For heights 100, 20, 20 and 20 and an offset of 90 the guess is 4 * 90
// / 160, so row 2; the first loop steps back to row 0, which ends at 100. Offsets outside the list
// give the first or last row.
int UITable::rowAtOffset(float offset) const
{
    if (m_rowCount <= 0 || !(m_totalHeight > 0)) {
        // No rows, or every row of height 0: never divide by the total.
        return 0;
    }
    const int last = m_rowCount - 1;
    const double estimate = static_cast<double>(m_rowCount) * offset / m_totalHeight;
    // The limits are applied before the cast, because converting a double that does not fit an int
    // is undefined.
    int i = estimate < 0 || std::isnan(estimate) ? 0 : (estimate >= last ? last : static_cast<int>(estimate));
    while (i > 0 && m_rows[static_cast<size_t>(i)].offset > offset) {
        --i;
    }
    while (i < last && m_rows[static_cast<size_t>(i)].offset + m_rows[static_cast<size_t>(i)].height < offset) {
        ++i;
    }
    return std::clamp(i, 0, last);
}

// --- States ---

void UITable::setRowSelection(int index, bool selected, bool highlighted)
{
    // A negative index counts as row 0, while one past the end is ignored.
    index = std::max(index, 0);
    if (index >= m_rowCount) {
        return;
    }
    for (UITableCell* cell : m_visibleCells) {
        if (cell->rowIndex() == index) {
            cell->isTapAccepted(cell->getOrigin(), cell->getOrigin());
        }
    }
    m_rows[static_cast<size_t>(index)].selected = selected;
    m_rows[static_cast<size_t>(index)].highlighted = highlighted;
    // The layout hands the new flags to the cell of the row, if it has one; otherwise they wait in
    // the record.
    layoutCells();
}

// Finds only rows whose info is already loaded, and returns false for others even if the list
// contains them.
bool UITable::setRowSelectionById(int rowId, bool selected, bool highlighted)
{
    for (int i = 0; i < m_rowCount; ++i) {
        UITableDataItem* record = &m_rows[static_cast<size_t>(i)];
        if (record->rowInfo && record->rowInfo->rowId == rowId) {
            record->selected = selected;
            record->highlighted = highlighted;
            layoutCells();
            return true;
        }
    }
    return false;
}

void UITable::clearSelection()
{
    for (int i = 0; i < m_rowCount; ++i) {
        m_rows[static_cast<size_t>(i)].selected = 0;
        m_rows[static_cast<size_t>(i)].highlighted = 0;
    }
    layoutCells();
}

// Appends to out without clearing it. A selected row whose info is not loaded is left out, since
// its id is not known here; setRowSelection can select such a row by index.
void UITable::getSelectedRowIds(std::vector<int>* out) const
{
    for (int i = 0; i < m_rowCount; ++i) {
        const UITableDataItem* record = &m_rows[static_cast<size_t>(i)];
        if (record->selected && record->rowInfo) {
            out->push_back(record->rowInfo->rowId);
        }
    }
}

bool UITable::getFirstSelectedRow(int* index) const
{
    for (int i = 0; i < m_rowCount; ++i) {
        if (m_rows[static_cast<size_t>(i)].selected) {
            *index = i;
            return true;
        }
    }
    return false;
}

// Writes the state to the stored info as well as to the cell, so that the row still has it after
// scrolling away and back. A row whose info is not loaded keeps nothing.
void UITable::setRowCheckState(int state, int rowId)
{
    for (int i = 0; i < m_rowCount; ++i) {
        UITableRowInfo* info = m_rows[static_cast<size_t>(i)].rowInfo.get();
        if (info && info->rowId == rowId) {
            info->checkState = state;
            break;
        }
    }
    for (UITableCell* cell : m_visibleCells) {
        if (cell->rowId() == rowId) {
            cell->setCheckState(state);
            break;
        }
    }
}

bool UITable::getRowCheckState(int rowId, int* state) const
{
    for (int i = 0; i < m_rowCount; ++i) {
        const UITableRowInfo* info = m_rows[static_cast<size_t>(i)].rowInfo.get();
        if (info && info->rowId == rowId) {
            *state = info->checkState;
            return true;
        }
    }
    return false;
}

void UITable::clearCheckStates()
{
    for (int i = 0; i < m_rowCount; ++i) {
        if (UITableRowInfo* info = m_rows[static_cast<size_t>(i)].rowInfo.get()) {
            info->checkState = 0;
        }
    }
    // Free cells can be skipped: they are given the info of their next row before they are shown
    // again.
    for (UITableCell* cell : m_visibleCells) {
        cell->setCheckState(0);
    }
}

void UITable::getRowIdsWithCheckState(int state, std::vector<int>* out) const
{
    for (int i = 0; i < m_rowCount; ++i) {
        const UITableRowInfo* info = m_rows[static_cast<size_t>(i)].rowInfo.get();
        if (info && info->checkState == state) {
            out->push_back(info->rowId);
        }
    }
}

void UITable::setRowAlternateState(int rowId, bool on)
{
    for (int i = 0; i < m_rowCount; ++i) {
        UITableRowInfo* info = m_rows[static_cast<size_t>(i)].rowInfo.get();
        if (info && info->rowId == rowId) {
            info->alternate = on;
        }
    }
    for (UITableCell* cell : m_visibleCells) {
        if (cell->rowId() == rowId) {
            cell->setAlternateState(on);
            return;
        }
    }
}

void UITable::clearAlternateStates()
{
    for (int i = 0; i < m_rowCount; ++i) {
        if (UITableRowInfo* info = m_rows[static_cast<size_t>(i)].rowInfo.get()) {
            info->alternate = false;
        }
    }
    for (UITableCell* cell : m_allCells) {
        cell->setAlternateState(false);
    }
}

// Only plays the animation: the cell of the row fades out and the visible cells below it move up.
// The records stay as they are until the delegate, told by animationFinished, acts on the removal.
void UITable::removeRowAnimated(int rowId)
{
    m_removingRowId = rowId;
    // If the row has no visible cell, the bottom edge is the reference, and only cells with their
    // centre below the table move.
    float referenceY = getOrigin().y;
    for (UITableCell* cell : m_visibleCells) {
        if (cell->rowId() == rowId) {
            referenceY = cell->getCenter().y;
            cell->animateAlpha(0, kRemovalDuration, UIAnimation::kEaseInOut, false, 0);
            break;
        }
    }
    for (int i = 0; i < m_rowCount; ++i) {
        UITableRowInfo* info = m_rows[static_cast<size_t>(i)].rowInfo.get();
        if (info && info->rowId == rowId) {
            info->alternate = false;
            break;
        }
    }
    for (UITableCell* cell : m_visibleCells) {
        if (cell->rowId() == rowId) {
            cell->setAlternateState(false);
            break;
        }
    }
    for (UITableCell* cell : m_visibleCells) {
        const UIPoint center = cell->getCenter();
        // y grows upwards, so a smaller y is further down the list. Each of these cells rises by
        // the height of the row before it: with rows 44 high, row 3 moves 44 up into the place of
        // row 2.
        if (center.y < referenceY) {
            const int above = std::max(cell->rowIndex() - 1, 0);
            const float rise = above < m_rowCount ? m_rows[static_cast<size_t>(above)].height : 0;
            cell->animateFrame(
                UIPoint(center.x, center.y + rise), cell->getSize(), kRemovalDuration, UIAnimation::kEaseInOut, false);
        }
    }
    m_removalPending = true;
}

void UITable::animationFinished(int)
{
    if (!m_removalPending) {
        return;
    }
    // Cleared before the delegate is called, so the removal is reported once, however many of the
    // cell animations finish.
    m_removalPending = false;
    if (m_delegate) {
        m_delegate->rowRemovalFinished(this, m_removingRowId);
    }
    m_removingRowId = 0;
}

void UITable::invalidateCellCaches()
{
    for (UITableCell* cell : m_allCells) {
        cell->invalidateCellCaches();
    }
}

// --- Layout ---

void UITable::layoutContents()
{
    // The overlay is the last part the constructor creates; without it the parts used below are
    // not all there.
    if (!m_indexOverlay) {
        return;
    }
    const UIPoint origin = getOrigin();
    const UIPoint center = getCenter();
    const float w = getWidth();
    const float h = getHeight();
    const float newTop = origin.y + h;
    m_contentX = origin.x;
    // Moves the content along with the top edge, which keeps the scroll position. If the top goes
    // from 500 to 560, an m_contentTop of 530 becomes 590, still 30 above the edge.
    m_contentTop -= m_lastTop - newTop;
    m_background->setOriginAndSize(origin, getSize());
    m_indexBar->setCenterAndSize(UIPoint(center.x + w / 2 - kIndexInset, center.y), Size<float>(2, 0.95f * h));
    m_indexOverlay->setCenter(center);
    m_indexOverlay->setFont("Helvetica-Bold", 120);
    // Comes after the index bar is placed, because the letters take their x from it.
    buildIndexLetters();
    layoutCells();
    m_lastX = origin.x;
    m_lastTop = newTop;
}

// Reuses a free cell if there is one, blanked first. Otherwise it makes a new one, which joins
// m_allCells and the children for good, until setDelegate discards them.
UITableCell* UITable::takeCell()
{
    if (!m_freeCells.empty()) {
        UITableCell* cell = m_freeCells.back();
        m_freeCells.pop_back();
        dropRenderedTexts(*cell);
        cell->prepareForReuse();
        return cell;
    }
    // The delegate may decline by returning null; a plain cell is used then.
    UITableCell* cell = m_delegate ? m_delegate->createCell(this) : nullptr;
    if (!cell) {
        cell = new UITableCell();
    }
    m_allCells.push_back(cell);
    addChild(cell);
    return cell;
}

// Brings the cells in line with the scroll position and can be called at any time. It works out
// the range of rows, claims the cells that already show one of them, takes cells for the rest,
// frees what is left over and then positions everything from the top down.
void UITable::layoutCells()
{
    if (m_rowCount <= 0) {
        // An empty list shows no rows: the cells of the rows it had go back
        // to the free list, hidden.
        for (UITableCell* cell : m_visibleCells) {
            cell->setRowIndex(-1);
            cell->setPreviousRowIndex(-1);
            m_freeCells.push_back(cell);
        }
        m_visibleCells.clear();
        for (UITableCell* cell : m_freeCells) {
            cell->setHidden(true);
        }
        return;
    }
    float dragCenterY = 0;
    UITableCell* dragged = stepRowDrag(&dragCenterY);

    const float h = getHeight();
    // How far the top of the list lies above the top edge of the table: with the edge at 400 and
    // m_contentTop at 490 it is 90.
    const float offset = m_contentTop - (getCenter().y + h / 2);
    m_firstRow = rowAtOffset(offset - kLayoutMargin);
    // The extra 1 makes m_endRow exclusive; the margin on both sides prepares rows shortly before
    // they scroll into view.
    m_endRow = std::min(rowAtOffset(offset + h + kLayoutMargin) + 1, m_rowCount);

    // An index of -1 marks a cell as unclaimed; those still at -1 after the next loop are freed.
    // The old index is kept to tell which cells changed rows.
    for (UITableCell* cell : m_visibleCells) {
        cell->setPreviousRowIndex(cell->rowIndex());
        cell->setRowIndex(-1);
        cell->setAlpha(getAlpha());
    }
    for (int j = m_firstRow; j < m_endRow; ++j) {
        UITableDataItem* record = &m_rows[static_cast<size_t>(j)];
        UITableCell* kept = nullptr;
        for (UITableCell* cell : m_visibleCells) {
            // Matching by key and not by index lets a row that changed its position keep its cell.
            if (cell->key() == record->key) {
                kept = cell;
                break;
            }
        }
        if (kept) {
            kept->setRowIndex(j);
            // Fetches the info again if it was discarded, but the cell is not refilled from it;
            // only its selection is updated.
            loadRowInfo(j);
            kept->setSelectionState(record->selected, record->highlighted);
            continue;
        }
        UITableCell* cell = takeCell();
        cell->setRowIndex(j);
        cell->setKey(record->key);
        cell->setCellStyle(m_cellStyle);
        if (UITableRowInfo* info = loadRowInfo(j)) {
            info->cellMode = m_cellMode;
            cell->setRowInfo(*info);
            cell->setName(String("cell") + String(j));
            // Asked when a cell is filled, not on each layout, as kept cells never get here.
            if (info->needsContent && m_delegate) {
                m_delegate->rowNeedsContent(this, info->rowId);
            }
        }
        cell->setSelectionState(record->selected, record->highlighted);
        m_visibleCells.push_back(cell);
        bringChildToFront(m_scrollIndicator);
    }
    // Runs after the new rows have taken their cells, so a cell leaving the screen in this pass is
    // first reused in a later one.
    for (size_t i = 0; i < m_visibleCells.size();) {
        UITableCell* cell = m_visibleCells[i];
        if (cell->rowIndex() == -1) {
            cell->setPreviousRowIndex(-1);
            m_freeCells.push_back(cell);
            m_visibleCells.erase(m_visibleCells.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (UITableCell* cell : m_visibleCells) {
        cell->setHidden(isHidden());
    }
    for (UITableCell* cell : m_freeCells) {
        cell->setHidden(true);
    }
    // The loop below steps down one row height per cell, which is right only if the cells are in
    // row order. Newly taken cells were added at the end.
    std::sort(m_visibleCells.begin(), m_visibleCells.end(),
        [](const UITableCell* a, const UITableCell* b) { return a->rowIndex() < b->rowIndex(); });

    const float x = getCenter().x;
    const bool dragOpen = dragged != nullptr;
    // The top edge of the first laid-out row, which may lie above the table.
    float y = m_contentTop - m_rows[static_cast<size_t>(m_firstRow)].offset;
    for (UITableCell* cell : m_visibleCells) {
        const float rowHeight = m_rows[static_cast<size_t>(cell->rowIndex())].height;
        const Size<float> size(getWidth(), rowHeight);
        if (cell == dragged) {
            // Follows the drag instead of the list, yet its height is still subtracted below,
            // which keeps its slot open among the other rows.
            cell->setCenterAndSize(UIPoint(x, dragCenterY), size);
        } else {
            y = std::round(y);
            const UIPoint target(x, y - rowHeight / 2);
            const bool animating = cell->isPositionAnimating() || cell->isAlphaAnimating();
            // While a row is dragged, cells that changed index slide to their new place. A
            // previous index of -1 means the cell had no row before, so there is no old place to
            // slide from.
            if (cell->rowIndex() != cell->previousRowIndex() && dragOpen && cell->previousRowIndex() != -1) {
                if (animating) {
                    cell->updateAnimationTarget(target, size);
                } else {
                    cell->animateFrame(target, size, kDragMoveDuration, UIAnimation::kEaseInOut, false);
                }
            } else if (animating) {
                // Setting the frame directly would compete with the running animation, so only its
                // end point is moved.
                cell->updateAnimationTarget(target, size);
            } else {
                cell->setCenterAndSize(target, size);
            }
        }
        y -= rowHeight;
    }
    updateScrollIndicator();
}

// Chooses how many letters fit and places them. At a height of 330 there are 30 slots, so g is 0
// and "#" and A to Z all appear. At 220 there are 20 slots, so g is 1 and the step 2: A, C, E, G,
// I, K, M, O, R, T, V, X, Z, with a dot after each but the last.
void UITable::buildIndexLetters()
{
    if (m_indexMode != 3) {
        return;
    }
    const float slots = getHeight() / kLetterSlot;
    // Also keeps f at 2 or more, so the division of 26 by it is never by zero.
    if (slots < 2) {
        return;
    }
    const unsigned f = static_cast<unsigned>(slots);
    const unsigned g = 26 / f;
    const int step = static_cast<int>(g) + 1;
    // The labels depend only on the step, so they are rebuilt when it changes; a resize with the
    // same step merely moves them.
    if (step != m_letterStep) {
        m_letterLabels.clear();
        auto addLabel = [this](const char* text, float size) {
            auto* label = new UITextLabel();
            label->setFont("Helvetica", size);
            label->setTextColor(kLetterColor);
            label->setAlignLeft(false);
            label->setAlignRight(false);
            label->setTouchable(false);
            label->setText(text);
            m_letterLabels.add(label);
        };
        char c = '#';
        while (true) {
            // With a step of 2 the sequence would reach Q after O; going to R instead lets it
            // continue T, V, X and end exactly on Z.
            if (g != 0 && c == 'Q') {
                c = 'R';
            }
            const char shown = (g != 0 && c == '#') ? 'A' : c;
            const char text[2] = { shown, '\0' };
            addLabel(text, 11);
            if (g != 0 && shown < 'Z') {
                addLabel(".", 22);
            }
            if (shown >= 'Z') {
                break;
            }
            c = c == '#' && shown == '#' ? 'A' : static_cast<char>(shown + step);
            // A larger step can jump past the end; the last label is Z in any case.
            if (c > 'Z') {
                c = 'Z';
            }
        }
        m_letterStep = step;
    }
    // Whole-number division gives the number of letters to spread over the height: 27 for step 1
    // and 13 for step 2, the count of the 220-point example above.
    const float slotHeight = getHeight() / static_cast<float>(27 / m_letterStep);
    const float x = m_indexBar->getCenter().x;
    float y = getOrigin().y + getHeight() - slotHeight / 2;
    for (UITextLabel* label : m_letterLabels) {
        if (label->getText() == String(".")) {
            // y has already moved one slot below the preceding letter, so this centres the dot 0.2
            // of a slot under that letter. A dot uses no slot of its own.
            label->setCenter(UIPoint(x, y + 0.8f * slotHeight));
        } else {
            label->setCenter(UIPoint(x, y));
            y -= slotHeight;
        }
    }
}

// Includes the dots, so a shortened index reads "A", ".", "C" and so on.
std::vector<String> UITable::indexLetters() const
{
    std::vector<String> out;
    for (const UITextLabel* label : m_letterLabels) {
        out.push_back(label->getText());
    }
    return out;
}

// --- Drawing ---

void UITable::draw(const UIRect& clip)
{
    // Recorded before the early return below, so the frame number also advances when nothing is
    // visible.
    setLastDrawnFrame(UIFrameCounter::value());
    UIRect visible = intersectRects(clip, UIRect(getOrigin(), getSize()));
    if (!isEmptyRect(getClipRect())) {
        visible = intersectRects(visible, getClipRect());
    }
    if (visible.size.width <= 0 || visible.size.height <= 0 || isHidden()) {
        return;
    }
    // Parts with an alpha of 0 are skipped, as the scroll indicator and the index overlay are at
    // first.
    auto drawPart = [&visible](UIItem* item) {
        if (!item->isHidden() && item->getAlpha() > 0) {
            item->draw(visible);
        }
    };
    drawPart(m_background);
    // The dragged cell is held back and drawn after the others, so that it lies on top of the rows
    // it passes.
    UITableCell* dragged = draggedCell();
    for (UITableCell* cell : m_visibleCells) {
        if (cell != dragged) {
            drawPart(cell);
        }
    }
    if (dragged) {
        drawPart(dragged);
    }
    // The index and the scroll indicator appear only when the rows are taller than the table, that
    // is, when there is something to scroll.
    if (getHeight() > 0 && m_totalHeight > getHeight()) {
        if (!m_indexBar->isHidden()) {
            if (m_indexMode == 3) {
                drawPart(m_indexOverlay);
                for (UITextLabel* label : m_letterLabels) {
                    drawPart(label);
                }
            } else {
                drawPart(m_indexBar);
            }
        }
        drawPart(m_scrollIndicator);
    }
}

// Claims every point inside the table for the table itself without asking its children, so cells
// are not hit directly. Outside, hit is left unchanged.
bool UITable::hitTest(const UIPoint& p, UIItem*& hit)
{
    if (containsPoint(p)) {
        hit = this;
        return true;
    }
    return false;
}

} // namespace zo::vekit
