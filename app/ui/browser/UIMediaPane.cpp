/*
 * Runs one list pane of the media browser, whose kind number selects its layout, cell style and
 * behaviour. configure builds the children and resets the state, the show methods hand a dataset
 * to the table and mark the pane as having content, and update works on each tick to switch the
 * draw cache, hints and phone focus panel. Table callbacks and button releases become messages,
 * many tagged with the pane's serial, and answers come back through handleEngineMessage. While the
 * pane is idle it is drawn from a cache, so code that changes its look has to call
 * invalidateCache.
 */
#include "UIMediaPane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "BrowserViewHelpers.h"
#include "BrowserWidgetIds.h"
#include "EmptyPaneHint.h"
#include "UIMediaPaneFocusPanel.h"
#include "app/ui/browser_cell/UIMediaTableCell.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableDataItem.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

using namespace browser_view;
using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIButton;
using zo::vekit::UIItem;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;
using zo::vekit::UITable;
using zo::vekit::UITextLabel;

namespace {

// The values index kPaneLayoutFiles, kPaneNames and the resource array in paneLayout, so all three
// must keep this order. kPaneLayouts comes last because it serves as their size.
enum PaneLayout {
    kTrackPane,
    kTrackExtPane,
    kTrackHistPane,
    kGroupPane,
    kRootPane,
    kDetailPane,
    kDetailRecPane,
    kPaneLayouts
};

constexpr const char* kPaneLayoutFiles[kPaneLayouts] = {
    "MediaPaneTrack.xml",
    "MediaPaneTrackExt.xml",
    "MediaPaneTrackHist.xml",
    "MediaPaneGroup.xml",
    "MediaPaneRoot.xml",
    "MediaPaneDetail.xml",
    "MediaPaneDetailRec.xml",
};
// configure also searches this table to tell a name it gave the pane itself from one set by a
// layout file.
constexpr const char* kPaneNames[kPaneLayouts] = {
    "track_pane",
    "track_ext_pane",
    "track_hist_pane",
    "group_pane",
    "resource_root_pane",
    "detail_pane",
    "detail_rec_pane",
};

// Per kind (index 0 for kinds out of range): layout and cell style.
struct KindTraits {
    PaneLayout layout;
    // Passed to each UIMediaTableCell that createCell makes.
    int cellStyle;
};
// The position in the table is the kind: kind 9, for example, gives kDetailRecPane with style 6.
// If kMaxKind grows without a new entry here, the code still compiles and the missing entry is
// zero-filled, which means kTrackPane with style 0.
constexpr std::array<KindTraits, UIMediaPane::kMaxKind + 1> kKinds { {
    { kRootPane, 0 },
    { kTrackPane, 1 },
    { kTrackExtPane, 1 },
    { kTrackHistPane, 1 },
    { kGroupPane, 3 },
    { kRootPane, 4 },
    { kRootPane, 2 },
    { kRootPane, 5 },
    { kDetailPane, 6 },
    { kDetailRecPane, 6 },
    { kGroupPane, 7 },
    { kRootPane, 8 },
    { kRootPane, 2 },
    { kTrackPane, 1 },
    { kRootPane, 1 },
    { kRootPane, 2 },
    { kRootPane, 2 },
} };

Resource& paneLayout(PaneLayout layout)
{
    // A function-local static, so all panes share one resource per layout.
    static std::array<LoadOnce<Resource>, kPaneLayouts> resources;
    return resources[layout].get(kPaneLayoutFiles[layout]);
}

constexpr float kFocusSeconds = 0.3f;
constexpr int kEaseInOut = 3;
constexpr int kRedrawFrames = 10; // frames until the slide animations around a resize have settled
constexpr float kVerticalDragThreshold = 10.0f;
constexpr float kHorizontalDragThreshold = 40.0f;
// setFocusPanelOpen uses this to refuse a new slide while the pane or its table is still moving.
bool anyAnimation(const UIItem* item)
{
    return item->isPositionAnimating() || item->isAlphaAnimating();
}

} // namespace

UIMediaPane::UIMediaPane(const int& kind)
{
    // Fetches all the layouts, not just the one for this kind, so that a later reconfigure to
    // another kind does not have to load its file first.
    for (int i = 0; i < kPaneLayouts; ++i) {
        paneLayout(static_cast<PaneLayout>(i));
    }
    configure(kind);
}

UIMediaPane::~UIMediaPane() = default;

// Adds the new kind's children and puts the state back to its starting values. It does not remove
// children already there, so a pane that has been configured before must go through reconfigure.
void UIMediaPane::configure(const int& kind)
{
    // Kinds outside 1 to kMaxKind, such as -1, become 0, which keeps every later lookup in kKinds
    // within bounds.
    m_kind = kind >= 1 && kind <= kMaxKind ? kind : 0;
    const KindTraits& traits = kKinds[static_cast<std::size_t>(m_kind)];
    // Marks where the new children begin, so the sort button scan below looks only at what this
    // layout added.
    const std::size_t before = childCount();
    paneLayout(traits.layout).instantiate(this);

    // A layout need not contain all of these children. The methods below therefore test a pointer,
    // or a result that implies it, before using it.
    m_table = bindChild<UITable>(this, "browser");
    m_addButton = bindChild<UIButton>(this, "add");
    m_addTrackButton = bindChild<UIButton>(this, "addtrack");
    m_editButton = bindChild<UIButton>(this, "edit");
    m_moveButton = bindChild<UIButton>(this, "move");
    m_connectMixesButton = bindChild<UIButton>(this, "connectmixes");
    m_createPlaylistButton = bindChild<UIButton>(this, "createplist");
    m_focusPanel = bindChild<UIMediaPaneFocusPanel>(this, "focuspanel");
    m_noRecommendLabel = bindChild<UITextLabel>(this, "norecommend");
    m_noRecommendLabel2 = bindChild<UITextLabel>(this, "norecommend2");
    m_noTracksLabel = bindChild<UITextLabel>(this, "notracksindevice");
    m_loginHint = bindChild<UITextLabel>(this, "soundcloudloginhint");
    m_emptyHint = bindChild<UITextLabel>(this, "emptyhint");

    // The sort buttons share one name and differ only by id, so they are collected in a loop
    // instead of being bound one by one.
    for (std::size_t i = before; i < childCount(); ++i) {
        auto* button = dynamic_cast<UIButton*>(childAt(i));
        if (button != nullptr && button->name() == "sortbutton") {
            m_sortButtons.push_back(button);
            if (button->getId() == browser_widget::kSortAlbum) {
                button->setHidden(true); // album order shares its place with playlist order
            }
        }
    }
    // A pane made again for another kind takes that kind's name, so that a
    // path names the list shown now (a name from a layout file stays).
    const bool ownName
        = name().isEmpty() || std::find_if(std::begin(kPaneNames), std::end(kPaneNames), [this](const char* paneName) {
              return name() == paneName;
          }) != std::end(kPaneNames);
    if (ownName) {
        setName(kPaneNames[traits.layout]);
    }
    if (m_table != nullptr) {
        m_table->setDelegate(this);
        m_table->scrollToRow(false, 0.0f, 0.0);
        // sendWithList forwards this id as kId, so the receiver of a table message can read the
        // pane's kind from it.
        m_table->setId(kind);
        // The same for all kinds; the style that differs by kind goes to the cells in createCell.
        m_table->setCellStyle(1);
        m_table->setIndexBar(false, false);
        m_table->setDragThresholds(kHorizontalDragThreshold, kVerticalDragThreshold);
    }
    hideItem(m_addTrackButton);
    m_selectedRowId = 0;
    m_sortKey = 0;
    m_sortDescending = false;
    m_hasContent = false;
    m_parentDatasetId = -1;
    m_parentRowId = -1;
    m_idle = true;
    m_focusAsset = AssetResID();
    // A layout with a focus panel starts with it open.
    m_focusOpen = m_focusPanel != nullptr;
    setCacheEnabled(true);
    m_isCurrent = false;
    m_sortKeyUnset = true;
    if (m_focusPanel != nullptr) {
        // The second flag stays false until a row is selected or tapped; selectRow, selectRowIndex
        // and rowTapped then pass true.
        m_focusPanel->setRecordingMode(m_kind == 9, false);
    }
    if (m_noTracksLabel != nullptr) {
        m_noTracksLabel->setTextAreaSize(512, 32);
        m_noTracksLabel->setHidden(true);
    }
    if (m_emptyHint != nullptr) {
        // A kind may have no hint. Its label then gets empty text here, and
        // showEmptyHintWhenEmpty, which makes the same null test, leaves it hidden.
        const char* hint = emptyPaneHint(m_kind);
        m_emptyHint->setTextAreaSize(512, 32);
        m_emptyHint->setText(String(hint != nullptr ? hint : ""));
        m_emptyHint->setTouchable(false);
        m_emptyHint->setHidden(true);
    }
    m_linkedRecordingId = 0;
    // The braced list needs a single element type, so the button and label pointers are cast to
    // their common base. These items start hidden and are shown later, when a list or a message
    // calls for them.
    for (UIItem* item : { static_cast<UIItem*>(m_connectMixesButton), static_cast<UIItem*>(m_createPlaylistButton),
             static_cast<UIItem*>(m_moveButton), static_cast<UIItem*>(m_addButton), static_cast<UIItem*>(m_loginHint),
             static_cast<UIItem*>(m_noRecommendLabel), static_cast<UIItem*>(m_noRecommendLabel2) }) {
        hideItem(item);
    }
    // The new add button has not been laid out yet, so its offset is taken in the next
    // layoutContents that does its frame work.
    m_measureAddButton = true;
    // Assumed until track info says otherwise; it keeps the no-recommendation labels hidden in
    // update.
    m_trackOffline = true;
    m_browserPage = 0;
    m_detailLoaded = false;
    m_reloadOnCellLayout = false;
}

bool UIMediaPane::waitsForItsList() const
{
    const PaneLayout layout = kKinds[static_cast<std::size_t>(m_kind)].layout;
    // Track and group layouts wait for a list. Root and detail layouts are drawn right away, even
    // with nothing in them.
    const bool headedList
        = layout == kTrackPane || layout == kTrackExtPane || layout == kTrackHistPane || layout == kGroupPane;
    return headedList && !m_hasContent;
}

void UIMediaPane::draw(const zo::vekit::UIRect& clip)
{
    // Skips the whole pane, children included, so a header does not appear before its list.
    if (!waitsForItsList()) {
        UIItem::draw(clip);
    }
}

void UIMediaPane::reconfigure(const int& kind)
{
    // Touches are cancelled while the children that hold them still exist. m_sortButtons keeps
    // plain pointers to those children and must be emptied before configure fills it again. The
    // frame does not change here, so relayoutNow is needed afterwards to place the new children.
    cancelAllTouches();
    removeAllChildren();
    m_sortButtons.clear();
    configure(kind);
}

// --- Lists and content ---

void UIMediaPane::setDataSource(zo::vekit::IUITableDataSource* dataSource)
{
    if (m_table != nullptr) {
        m_table->setDelegate(this);
        m_table->setDataSource(dataSource);
    }
}

void UIMediaPane::showList(int datasetId)
{
    if (m_table != nullptr) {
        m_table->showList(datasetId);
    }
    // Only the ids named here touch the edit state. Any other id leaves it, and the add button, as
    // the previous list had them.
    if (datasetId == 8) {
        updateEditAvailability();
        setAddButtonVisible(true);
    } else if (datasetId == 22 || datasetId == 24 || datasetId == 25 || datasetId == 26 || datasetId == 28) {
        setEditAvailable(false);
    }
    m_hasContent = true;
    invalidateCache();
}

void UIMediaPane::showListKeepingScroll(const int& datasetId)
{
    if (m_table != nullptr) {
        // Read before the list is replaced, because showing a list may move the scroll position.
        // Unlike showList, this method leaves the edit state and add button alone.
        const float row = m_table->getScrollRow();
        m_table->showList(datasetId);
        m_table->scrollToRow(false, row, 0.0);
    }
    m_hasContent = true;
    invalidateCache();
}

void UIMediaPane::resetList(const int& datasetId)
{
    if (m_table != nullptr) {
        m_table->resetList(datasetId);
    }
    m_hasContent = true;
    invalidateCache();
}

void UIMediaPane::setList(int datasetId)
{
    // Does not set m_hasContent, unlike the show methods and resetList, so a track or group pane
    // still waiting for its list stays undrawn.
    if (m_table != nullptr) {
        m_table->setList(datasetId);
    }
    invalidateCache();
}

void UIMediaPane::showChildList(const int& datasetId, const int& rowId)
{
    if (m_table != nullptr) {
        m_table->showChildList(datasetId, rowId);
        // An empty list offers nothing to create a playlist from, so the button shows only when
        // there are rows.
        hideItem(m_createPlaylistButton, m_table->rowCount() == 0);
    }
    m_hasContent = true;
    // Asks about the stored parent row and not about the arguments, so setParentRow has to be
    // called before this for the query to name the right row.
    UIMessage query(kUIMsgQueryRowState);
    query.set(UIKey::kDataSetId, m_parentDatasetId);
    query.set(UIKey::kSelectedRowId, m_parentRowId);
    sendMessage(query);
    invalidateCache();
}

void UIMediaPane::reshowChildList()
{
    showChildList(m_parentDatasetId, m_parentRowId);
}

void UIMediaPane::showChildListKeepingScroll(const int& datasetId, const int& rowId)
{
    // Unlike showChildList, this sends no row state query and leaves the create-playlist button as
    // it is.
    if (m_table != nullptr) {
        const float row = m_table->getScrollRow();
        m_table->showChildList(datasetId, rowId);
        m_table->scrollToRow(false, row, 0.0);
    }
    m_hasContent = true;
    invalidateCache();
}

void UIMediaPane::showRecommendations(const int& datasetId, const int& rowId)
{
    // The list is kept when this row's detail is already loaded. The comparison uses the id stored
    // by selectRow, and setFocusAsset clears the loaded flag when the asset changes, which lets
    // the next call load again.
    if (m_detailLoaded && rowId == m_selectedRowId) {
        return;
    }
    if (m_table != nullptr) {
        m_table->showRecommendList(datasetId, rowId);
    }
    m_detailLoaded = true;
    m_hasContent = true;
    m_focusOpen = true;
    invalidateCache();
}

void UIMediaPane::markDetailLoaded()
{
    // Has the same effect on the flags as showRecommendations but loads no list. A later
    // showRecommendations for the selected row then returns at once, and update may show the
    // no-recommendation labels.
    m_detailLoaded = true;
    m_focusOpen = true;
}

void UIMediaPane::setSearchText(const String& text)
{
    if (m_table != nullptr) {
        m_table->setSearchText(text);
    }
    // Clearing the text also takes the content away, so the empty hint is not shown for a search
    // that has not been made.
    m_hasContent = !text.isEmpty();
    invalidateCache();
}

void UIMediaPane::reloadKeepingScroll()
{
    if (m_table != nullptr) {
        const float row = m_table->getScrollRow();
        m_table->reloadData();
        m_table->scrollToRow(false, row, 0.0);
    }
    // Editing is offered if at least one row is a plain or folder row, ticked or not. States are
    // compared as whole values, so a row that also carries kStateNotEditable does not count.
    setEditAvailable(anyRowWithCheckState({ 0, kStateTicked, kStateFolder, kStateFolder | kStateTicked }));
    m_hasContent = true;
    invalidateCache();
}

void UIMediaPane::refreshRow(const int& rowId)
{
    if (m_table != nullptr) {
        m_table->refreshRow(rowId);
    }
    invalidateCache();
}

void UIMediaPane::setParentRow(const int& datasetId, const int& rowId)
{
    m_parentDatasetId = datasetId;
    m_parentRowId = rowId;
    // The reply arrives in handleEngineMessage as kUIMsgTableAsset and reveals the button if the
    // row has a linked recording. Layouts without the button skip the query.
    if (m_connectMixesButton != nullptr) {
        UIMessage query(kUIMsgQueryTableAsset);
        query.set(UIKey::kSelectedRowId, rowId);
        sendMessage(query);
    }
}

void UIMediaPane::setFocusAsset(const AssetResID& asset)
{
    // Setting the same asset again keeps the loaded detail and cover art. Only a different one
    // marks the detail as stale and the cover as pending.
    if (!(asset == m_focusAsset)) {
        m_detailLoaded = false;
        if (m_focusPanel != nullptr) {
            m_focusPanel->setCoverArtPending(true);
        }
    }
    m_focusAsset = asset;
}

void UIMediaPane::purgeCaches()
{
    invalidateCaches();
    if (m_table != nullptr) {
        m_table->invalidateCellCaches();
    }
}

void UIMediaPane::setAddButtonTag(int tag)
{
    if (m_addButton != nullptr) {
        m_addButton->setTag(tag);
    }
}

void UIMediaPane::relayoutNow(bool)
{
    // A reconfigured pane keeps its frame, so no frame change lays out the
    // children its new layout made: without this its table stays at no size.
    m_forceLayout = true;
    // The children get their frames first, because layoutContents places the focus panel and edit
    // buttons relative to them. m_forceLayout makes it do so even while the pane is hidden.
    layoutChildren(getOrigin(), getSize());
    layoutContents();
    invalidateCache();
}

// --- Selection, scrolling and queries ---

bool UIMediaPane::selectRow(const int& rowId)
{
    // Stored even if the row is not in the list; showRecommendations compares against it and a
    // track info message refreshes that row.
    m_selectedRowId = rowId;
    if (m_table == nullptr) {
        return false;
    }
    m_table->clearSelection();
    const bool selected = m_table->setRowSelectionById(rowId, true, false);
    // The pane's title is its selected row's; a row its list lacks leaves it
    // none, not the title of a list shown before.
    zo::vekit::UITableRowInfo* info = nullptr;
    m_title = m_table->findRowInfo(rowId, &info) && info != nullptr ? info->title : zo::vekit::String();
    if (selected && m_kind == 9 && m_focusPanel != nullptr) {
        m_focusPanel->setRecordingMode(true, true);
    }
    invalidateCache();
    return selected;
}

void UIMediaPane::selectRowIndex(const int& index)
{
    if (m_table == nullptr || index < 0 || index >= m_table->rowCount()) {
        return;
    }
    // Selects by position only: m_selectedRowId and m_title keep what the last selectRow gave
    // them.
    m_table->clearSelection();
    m_table->setRowSelection(index, true, false);
    if (m_kind == 9 && m_focusPanel != nullptr) {
        m_focusPanel->setRecordingMode(true, true);
    }
    invalidateCache();
}

void UIMediaPane::clearSelection()
{
    if (m_table != nullptr) {
        m_table->clearSelection();
    }
}

int UIMediaPane::firstSelectedRowId() const
{
    int index = 0;
    if (m_table == nullptr || !m_table->getFirstSelectedRow(&index)) {
        return -1;
    }
    return m_table->getRowIdAt(index);
}

bool UIMediaPane::getFirstSelectedRow(int& index) const
{
    return m_table != nullptr && m_table->getFirstSelectedRow(&index);
}

AssetResID UIMediaPane::selectedAsset() const
{
    const int rowId = firstSelectedRowId();
    zo::vekit::UITableRowInfo* info = nullptr;
    // firstSelectedRowId also returns -1 for a missing table, so this test covers the use of
    // m_table after it.
    if (rowId == -1 || !m_table->findRowInfo(rowId, &info)) {
        return AssetResID();
    }
    // Rows whose info is of another type have no asset and give a default AssetResID.
    const auto* media = dynamic_cast<const UIMediaTableRowInfo*>(info);
    return media != nullptr ? media->assetId : AssetResID();
}

int UIMediaPane::rowCount() const
{
    return m_table != nullptr ? m_table->rowCount() : 0;
}

int UIMediaPane::firstRowId() const
{
    return m_table != nullptr && m_table->rowCount() > 0 ? m_table->getRowIdAt(0) : -1;
}

bool UIMediaPane::isRowEditable(const int& rowId) const
{
    int state = 0;
    // A row the table does not know counts as not editable.
    return m_table != nullptr && m_table->getRowCheckState(rowId, &state) && (state & kStateNotEditable) == 0;
}

bool UIMediaPane::isFolderRow(int rowId) const
{
    int state = 0;
    return m_table != nullptr && m_table->getRowCheckState(rowId, &state) && (state & kStateFolder) != 0;
}

void UIMediaPane::getCheckedRowIds(std::vector<int>& out) const
{
    if (m_table != nullptr) {
        // A ticked folder has a state of its own with both bits set, so plain rows and folders are
        // asked for separately.
        m_table->getRowIdsWithCheckState(kStateTicked, &out);
        m_table->getRowIdsWithCheckState(kStateFolder | kStateTicked, &out);
    }
}

void UIMediaPane::getUncheckedRowIds(std::vector<int>& out) const
{
    if (m_table != nullptr) {
        m_table->getRowIdsWithCheckState(0, &out);
    }
}

bool UIMediaPane::anyRowWithCheckState(std::initializer_list<int> states) const
{
    if (m_table == nullptr) {
        return false;
    }
    for (int index = 0; index < m_table->rowCount(); ++index) {
        int state = 0;
        // Compares the whole state and not single bits: kStateFolder | kStateTicked does not match
        // a list that holds only kStateTicked.
        if (m_table->getRowCheckStateAt(index, &state)
            && std::find(states.begin(), states.end(), state) != states.end()) {
            return true;
        }
    }
    return false;
}

float UIMediaPane::getScrollRow() const
{
    return m_table != nullptr ? m_table->getScrollRow() : 0.0f;
}

void UIMediaPane::scrollToRow(const float& row, const float& seconds, bool clamp)
{
    if (m_table == nullptr) {
        return;
    }
    m_table->scrollToRow(clamp, row, seconds);
    // A timed scroll marks the pane as busy, so the next update turns the cache off and lets the
    // table tick. A jump needs just one redraw.
    if (seconds > 0.0f) {
        m_idle = false;
    } else {
        invalidateCache();
    }
}

std::pair<float, float> UIMediaPane::visibleRowCount() const
{
    if (m_table == nullptr || m_table->rowCount() == 0) {
        return { 0.0f, 0.0f };
    }
    // The first row's height stands for all rows. A table 400 high with rows of 40 gives { 10, 40
    // }; the count may be fractional.
    const float rowHeight = m_table->rowRecord(0)->height;
    if (rowHeight <= 0.0f) {
        return { 0.0f, rowHeight };
    }
    return { m_table->getHeight() / rowHeight, rowHeight };
}

void UIMediaPane::centerRow(const int& rowId, const float& seconds)
{
    const auto [visible, rowHeight] = visibleRowCount();
    int index = 0;
    // A zero height also stands for a missing table or an empty list, so m_table is not touched in
    // those cases.
    if (rowHeight <= 0.0f || !m_table->findVisibleRowIndex(rowId, &index)) {
        return;
    }
    // Fewer rows than fit the table clamp to the top instead of below it.
    const float last = std::max(0.0f, static_cast<float>(m_table->rowCount()) - visible);
    // With 100 rows and 10 visible, row 50 scrolls to 45, row 2 gives -3 and is held at 0, and row
    // 99 gives 94 and is held at 90.
    const float target = std::clamp(static_cast<float>(index) - visible / 2.0f, 0.0f, last);
    scrollToRow(target, seconds, false);
}

int UIMediaPane::rowItemType(int rowId) const
{
    zo::vekit::UITableRowInfo* info = nullptr;
    if (m_table == nullptr || !m_table->findRowInfo(rowId, &info)) {
        return 0;
    }
    const auto* media = dynamic_cast<const UIMediaTableRowInfo*>(info);
    return media != nullptr ? media->assetId.restype : 0;
}

int UIMediaPane::paneKindForRow(int rowId) const
{
    zo::vekit::UITableRowInfo* info = nullptr;
    // Tested before the type is read, because rowItemType gives 0 for an unknown row too, and type
    // 0 below means this pane's own kind.
    if (m_table == nullptr || !m_table->findRowInfo(rowId, &info)) {
        return 0;
    }
    const int type = rowItemType(rowId);
    switch (type) {
    case 0:
        return m_kind;
    case 1:
    case 5:
    case 11:
        // A recording detail pane keeps its kind for these types; every other pane gives 1.
        return m_kind == 9 ? 9 : 1;
    case 2:
    case 3:
    case 14:
        return 6;
    case 4:
    case 12:
    case 13:
        return 4;
    case 10:
        return 10;
    case 7:
        return 11;
    case 8:
        return 7;
    case 9:
    case 22:
        return 8;
    default:
        return type >= 15 && type <= 21 ? 14 : 0;
    }
}

void UIMediaPane::setAddButtonVisible(const bool& visible)
{
    hideItem(m_addButton, !visible);
}

void UIMediaPane::setLoginHintVisible(const bool& visible)
{
    hideItem(m_loginHint, !visible);
}

// --- Layout and update ---

void UIMediaPane::layoutContents()
{
    // A hidden pane skips the frame work unless relayoutNow forces it, but its edit buttons are
    // still placed.
    if (!isHidden() || m_forceLayout) {
        m_forceLayout = false;
        float scale = zo::vekit::ScreenMapper::currentScaleFactor();
        if (scale == 0.0f) {
            scale = 1.0f;
        }
        // Sizes are compared in whole pixels, so a change too small to see does not count as a
        // resize. At scale 2, heights of 100.1 and 100.2 points both round to 200.
        const int width = static_cast<int>(std::lround(getWidth() * scale));
        const int height = static_cast<int>(std::lround(getHeight() * scale));
        if (width != m_pixelWidth || height != m_pixelHeight) {
            // update counts this down and redraws once more at zero, after animations around the
            // resize have ended.
            m_redrawCountdown = kRedrawFrames;
        }
        if (height != m_pixelHeight) {
            invalidateCache();
        }
        m_pixelWidth = width;
        m_pixelHeight = height;
        if (m_focusPanel != nullptr) {
            clipFocusPanelToPane();
            if (m_kind == 8 && m_redrawAfterLayout) {
                invalidateCache();
                m_redrawAfterLayout = false;
            }
        }
        // On a phone the panel sits above the table and the two share the pane's height. bottom is
        // the panel's lower edge, and y grows upwards. In a pane from 0 to 500 with an open panel
        // 200 high, bottom is 300 and the table fills 0 to 300.
        if (isPhone() && m_focusPanel != nullptr && m_table != nullptr) {
            const float panelHeight = m_focusPanel->getHeight();
            const float bottom = top() - (m_focusOpen ? panelHeight : kFocusStrip);
            const float paneBottom = getOrigin().y;
            if (!m_focusPanel->isPositionAnimating()) {
                m_focusPanel->setOrigin(UIPoint(m_table->getOrigin().x, bottom));
                m_table->setOriginAndSize(
                    UIPoint(m_table->getOrigin().x, paneBottom), Size<float>(m_table->getWidth(), bottom - paneBottom));
            } else {
                // Setting frames directly would fight a running slide, so only its target is
                // moved. Animation targets are given by centre, hence the half sizes.
                const Size<float> panelSize = m_focusPanel->getSize();
                m_focusPanel->updateAnimationTarget(
                    UIPoint(m_table->getOrigin().x + panelSize.width / 2, bottom + panelSize.height / 2), panelSize);
                // During a slide the table keeps the height it has when the panel is closed, so
                // its lower end may reach below the pane. animationFinished trims it once the
                // panel is open.
                const Size<float> tableSize(m_table->getWidth(), getHeight() - kFocusStrip);
                m_table->updateAnimationTarget(
                    UIPoint(m_table->getCenter().x, bottom - tableSize.height / 2), tableSize);
            }
        }
        // Takes the add button's place from the layout before placeEditButtons has ever moved it.
        // That is why this pass returns early; placing starts with the next layout.
        if (m_measureAddButton) {
            m_measureAddButton = false;
            m_addButtonOffset = m_addButton != nullptr ? m_addButton->getOrigin().x - getOrigin().x : 0.0f;
            return;
        }
    }
    placeEditButtons();
}

void UIMediaPane::placeEditButtons()
{
    if (m_editButton == nullptr || m_addButton == nullptr) {
        return;
    }
    // With the edit button visible, add goes back to its measured place. Otherwise it takes over
    // the edit button's right edge: edit at 250 and 60 wide with add 40 wide gives 250 + 60 - 40 =
    // 270.
    const float addX = !m_editButton->isHidden()
        ? getOrigin().x + m_addButtonOffset
        : m_editButton->getOrigin().x + m_editButton->getWidth() - m_addButton->getWidth();
    m_addButton->setOrigin(UIPoint(addX, m_addButton->getOrigin().y));
    if (m_moveButton != nullptr) {
        const float gap = isPhone() ? 3.0f : 5.0f;
        // Move follows add to its left, so it has to be placed after addX is known.
        m_moveButton->setOrigin(UIPoint(addX - gap - m_moveButton->getWidth(), m_moveButton->getOrigin().y));
    }
}

void UIMediaPane::clipFocusPanelToPane()
{
    // The pane moves without a new layout (a mode's panes put back in
    // place, a slide); its panel is clipped to where the pane is now, not
    // to where it stood at its last layout, or it is not seen at all.
    if (m_focusPanel == nullptr) {
        return;
    }
    const zo::vekit::UIRect frame(getOrigin(), getSize());
    const zo::vekit::UIRect& clip = m_focusPanel->getClipRect();
    // update calls this on each tick, so the cache is dropped only when the frame differs;
    // otherwise the pane would be redrawn constantly.
    if (clip.origin.x != frame.origin.x || clip.origin.y != frame.origin.y || clip.size.width != frame.size.width
        || clip.size.height != frame.size.height) {
        m_focusPanel->setClipRect(frame);
        invalidateCache();
    }
}

void UIMediaPane::update()
{
    clipFocusPanelToPane();
    if (m_kind == 8 && m_noRecommendLabel != nullptr && m_noRecommendLabel2 != nullptr) {
        // The labels are meant for a loaded detail whose track is online but whose list is empty.
        // Both follow the state of the first, so they must be changed together.
        const bool hidden = rowCount() > 0 || m_trackOffline;
        if (m_detailLoaded && m_noRecommendLabel->isHidden() != hidden) {
            m_noRecommendLabel->setHidden(hidden);
            m_noRecommendLabel2->setHidden(hidden);
            invalidateCache();
        }
    }
    showEmptyHintWhenEmpty();
    // A cached pane has an idle table, so the table needs ticks only while the cache is off.
    if (!isCacheEnabled() && m_table != nullptr) {
        m_table->updateTick();
    }
    // Any scrolling, open touch or busy mark since the last update keeps the pane drawing live.
    const bool cacheWanted = m_idle && (m_table == nullptr || (m_table->isIdle() && m_table->openTouchCount() == 0));
    if (cacheWanted != isCacheEnabled()) {
        setCacheEnabled(cacheWanted);
    }
    if (m_redrawCountdown > 0 && --m_redrawCountdown == 0) {
        invalidateCache();
    }
    // The busy mark lasts for one update. Whatever is still moving has to clear m_idle again
    // before the next one, as markIdle and scrollToRow do.
    m_idle = true;
    if (isPhone() && m_focusPanel != nullptr && !m_focusOpen && m_table != nullptr) {
        if (pullDownDuringUpdate()) {
            return;
        }
        // A negative scroll row means the list is pulled beyond its top. More than a quarter of a
        // row opens the closed panel.
        if (m_table->getScrollRow() < -0.25f) {
            setFocusPanelOpen(true, false);
        }
    }
}

void UIMediaPane::showEmptyHintWhenEmpty()
{
    if (m_emptyHint == nullptr || emptyPaneHint(m_kind) == nullptr) {
        return;
    }
    // The recent searches are shown before any list is; every other kind
    // speaks only once its list is there.
    const bool listShown = m_hasContent || m_kind == 15;
    const bool hidden = !listShown || m_table == nullptr || rowCount() > 0;
    if (m_emptyHint->isHidden() != hidden) {
        m_emptyHint->setHidden(hidden);
        invalidateCache();
    }
}

// --- Focus panel ---

void UIMediaPane::setFocusPanelOpen(const bool& open, const bool& scrollToSelection)
{
    // A call during an animation is dropped and m_focusOpen stays as it was, so the caller has to
    // ask again. update does so for as long as the list is pulled down.
    if (m_focusPanel == nullptr || m_table == nullptr || anyAnimation(this) || anyAnimation(m_table)) {
        return;
    }
    const float panelHeight = m_focusPanel->getHeight();
    const float bottom = top() - (open ? panelHeight : kFocusStrip);
    const Size<float> panelSize = m_focusPanel->getSize();
    m_focusPanel->animateFrame(UIPoint(m_table->getOrigin().x + panelSize.width / 2, bottom + panelSize.height / 2),
        panelSize, kFocusSeconds, kEaseInOut, false);
    // Before closing, the table is made taller with its top edge held in place, so rows already
    // fill the space that the upward slide uncovers at the bottom.
    if (!open) {
        const float tableTop = m_table->getOrigin().y + m_table->getHeight();
        const float height = getHeight() - kFocusStrip;
        m_table->setOriginAndSize(
            UIPoint(m_table->getOrigin().x, tableTop - height), Size<float>(m_table->getWidth(), height));
    }
    // Opening keeps the full height and pushes the table's lower end below the pane until
    // animationFinished cuts it off.
    const Size<float> tableSize = m_table->getSize();
    m_table->animateFrame(
        UIPoint(m_table->getCenter().x, bottom - tableSize.height / 2), tableSize, kFocusSeconds, kEaseInOut, false);
    const float rowHeight = visibleRowCount().second;
    // m_focusOpen still has its old value here, so the list scrolls only when the panel really
    // goes from closed to open.
    if (scrollToSelection && open && !m_focusOpen && rowHeight > 0.0f) {
        // The number of rows the slide covers. A panel of 200 with a strip of 20 and rows of 45
        // gives 4: selected row 10 scrolls to 10 - 1.5 = 8.5, and with no selection the list moves
        // on by 4 rows, which keeps rows at the same place on the screen.
        const float shift = (panelHeight - kFocusStrip) / rowHeight;
        int selected = 0;
        const float target = m_table->getFirstSelectedRow(&selected)
            ? static_cast<float>(selected) - (shift - 1.0f) / 2.0f
            : m_table->getScrollRow() + shift;
        m_table->scrollToRow(false, std::max(0.0f, target), kFocusSeconds);
    }
    m_focusOpen = open;
}

void UIMediaPane::setFocusPanelState(const bool& open)
{
    // The change without a slide: closing resizes the table at once, and the panel itself is moved
    // by the next layout.
    if (!open && m_table != nullptr) {
        const float tableTop = m_table->getOrigin().y + m_table->getHeight();
        const float height = getHeight() - kFocusStrip;
        m_table->setOriginAndSize(
            UIPoint(m_table->getOrigin().x, tableTop - height), Size<float>(m_table->getWidth(), height));
    }
    m_focusOpen = open;
}

void UIMediaPane::animationFinished(int childSerial)
{
    // Only the end of the panel's opening slide matters. The table is cut to the space under the
    // panel with its top edge held, which brings its lower edge back to the pane's bottom. Closing
    // needs nothing here, since the height was set before the slide.
    if (m_focusPanel != nullptr && m_table != nullptr && m_focusPanel->getSerial() == childSerial && m_focusOpen) {
        const float tableTop = m_table->getOrigin().y + m_table->getHeight();
        const float height = getHeight() - m_focusPanel->getHeight();
        m_table->setOriginAndSize(
            UIPoint(m_table->getOrigin().x, tableTop - height), Size<float>(m_table->getWidth(), height));
    }
}

void UIMediaPane::showCoverArt(const CoverArt& art)
{
    if (m_focusPanel != nullptr) {
        m_focusPanel->setCoverArt(art);
        invalidateCache();
    }
}

void UIMediaPane::flashLoadTargets()
{
    if (m_focusPanel != nullptr) {
        m_focusPanel->flashLoadTargets();
    }
}

void UIMediaPane::resetLoadSlider()
{
    if (m_focusPanel != nullptr) {
        m_focusPanel->resetLoadSlider();
        invalidateCache();
    }
}

void UIMediaPane::setOpenInButtonActive(bool active)
{
    if (m_focusPanel != nullptr) {
        m_focusPanel->setOpenInButtonActive(active);
        invalidateCache();
    }
}

void UIMediaPane::markIdle(bool deckA, bool deckB, int armed)
{
    if (m_focusPanel != nullptr) {
        // setLoadTargets stands first so that it runs even when m_idle is already false; with the
        // operands swapped the panel would miss updates.
        m_idle = m_focusPanel->setLoadTargets(deckA, deckB, armed != 0) && m_idle;
    }
}

void UIMediaPane::updateFocusButtons(int uploadAllowed, bool enabled)
{
    if (m_focusPanel != nullptr && m_focusPanel->setUploadState(uploadAllowed != 0, enabled)) {
        invalidateCache();
    }
}

void UIMediaPane::refreshFocusState(int blockFlags)
{
    if (m_focusPanel != nullptr) {
        m_focusPanel->updateLoadAvailability(blockFlags);
        invalidateCache();
    }
}

// --- Table delegate ---

void UIMediaPane::sendWithList(UIMessage& message)
{
    // Adds the pane's serial and the table's list and id, which tell the receiver where the row
    // belongs. Values already set under these keys are replaced.
    message.set(UIKey::kDeckScreenPosition, 0);
    message.set(UIKey::kSerial, getSerial());
    message.set(UIKey::kDataSetId, m_table != nullptr ? m_table->getListId() : 0);
    message.set(UIKey::kId, m_table != nullptr ? m_table->getId() : 0);
    sendMessage(message);
}

void UIMediaPane::rowTapped(UITable*, const UIPoint&, int rowId, int)
{
    if ((m_kind == 1 || m_kind == 2) && isEditing() && (m_listEditFlags & 0x4) != 0) {
        return; // the tap ticks the row's check box instead
    }
    UIMessage tapped(kUIMsgBrowserRowTapped);
    tapped.set(UIKey::kSelectedRowId, rowId);
    tapped.set(UIKey::kFolder, isFolderRow(rowId));
    sendWithList(tapped);
    if (isPhone()) {
        // The panel opens without scrolling to the selection, because the tapped row is scrolled
        // into place just below.
        setFocusPanelOpen(true, false);
        int index = 0;
        if (m_focusPanel != nullptr && m_table != nullptr && m_table->findRowIndexById(rowId, &index)) {
            const int rows = m_table->rowCount();
            // Leaves one row visible above the tapped one, or two above the last. In a list of 20,
            // row 5 scrolls to 4 and row 19 to 17; row 0 causes no scroll.
            if (index > 0 && index < rows - 1) {
                m_table->scrollToRow(false, static_cast<float>(index - 1), kFocusSeconds);
            } else if (index > 0 && index == rows - 1) {
                m_table->scrollToRow(false, static_cast<float>(index - 2), kFocusSeconds);
            }
        }
    }
    if (m_kind == 9 && m_focusPanel != nullptr) {
        m_focusPanel->setRecordingMode(true, true);
    }
}

void UIMediaPane::rowNeedsContent(UITable*, int rowId)
{
    UIMessage request(kUIMsgBrowserRowNeedsContent);
    request.set(UIKey::kSelectedRowId, rowId);
    int index = 0;
    if (m_table != nullptr && m_table->findRowIndexById(rowId, &index)) {
        // Every request beyond the first row counts as a new page. Requests at rows 0, 50 and 100
        // after a configure carry pages 0, 1 and 2.
        if (index != 0) {
            ++m_browserPage;
        }
        request.set(UIKey::kBrowserPage, m_browserPage);
        request.set(UIKey::kTableRowNumber, index);
    }
    sendWithList(request);
}

void UIMediaPane::rowRemovalFinished(UITable*, int rowId)
{
    // The removal is reported only now, after the row has left the table; handleMessage starts it
    // with removeRowAnimated. Kinds not listed below just redraw.
    const int datasetId = m_table != nullptr ? m_table->getListId() : 0;
    const auto send = [&](uint32_t type) {
        UIMessage message(type);
        message.set(UIKey::kDataSetId, datasetId);
        message.set(UIKey::kSelectedRowId, rowId);
        sendMessage(message);
    };
    if (m_kind == 1 || m_kind == 2 || m_kind == 13) {
        send(kUIMsgRemoveFromPrepList);
    } else if (m_kind == 4) {
        send(kUIMsgRemoveListItem);
    } else if (m_kind == 10) {
        send(kUIMsgDeleteRecording);
        send(kUIMsgShowTrackInfo);
    }
    invalidateCache();
}

void UIMediaPane::rowMoved(UITable*, int origIndex, int newIndex)
{
    // The move is made in the playlist this pane shows: the row that names
    // it in its parent list. The queue's pane has no parent: its own list
    // names the queue.
    const bool queue = m_kind == 13;
    UIMessage moved(kUIMsgRowMoved);
    moved.set(UIKey::kDataSetId, queue ? (m_table != nullptr ? m_table->getListId() : 0) : m_parentDatasetId);
    moved.set(UIKey::kSelectedRowId, queue ? -1 : m_parentRowId);
    moved.set(UIKey::kOriginalIndex, origIndex);
    moved.set(UIKey::kNewIndex, newIndex);
    moved.set(UIKey::kSerial, getSerial());
    sendMessage(moved);
}

zo::vekit::UITableCell* UIMediaPane::createCell(UITable*)
{
    return new UIMediaTableCell(kKinds[static_cast<std::size_t>(m_kind)].cellStyle);
}

// --- Messages ---

bool UIMediaPane::handleMessage(const UIMessage& message)
{
    const uint32_t type = message.getType();
    int id = 0;
    // id stays 0 when the message has none, so cases that need a real row test hasId.
    const bool hasId = readParam(message, UIKey::kId, id);
    switch (type) {
    case kUIMsgLoadSelectedTrack: {
        // The incoming message is const, so a copy takes the focus asset and is sent on.
        UIMessage load(message);
        m_focusAsset.writeToMessage(load);
        sendMessage(load);
        return true;
    }
    case kUIMsgCellAlternateState: {
        if (!hasId || m_table == nullptr) {
            return false;
        }
        bool enable = true;
        readParam(message, UIKey::kEnable, enable);
        // Clearing first means at most one row shows its alternate state.
        m_table->clearAlternateStates();
        m_table->setRowAlternateState(id, enable);
        invalidateCache();
        return true;
    }
    case kUIMsgCellSelected:
        if (m_table != nullptr) {
            if (hasId) {
                m_table->removeRowAnimated(id);
            }
            m_table->clearAlternateStates();
        }
        invalidateCache();
        return true;
    case kUIMsgCellCheckToggled: {
        if (!hasId || m_table == nullptr) {
            invalidateCache();
            return false;
        }
        bool enable = false;
        readParam(message, UIKey::kEnable, enable);
        // The state is rebuilt from two bits: ticking a folder gives kStateFolder | kStateTicked,
        // unticking a plain row gives 0.
        m_table->setRowCheckState((isFolderRow(id) ? kStateFolder : 0) | (enable ? kStateTicked : 0), id);
        updateActionButtons();
        return true;
    }
    case kUIMsgCellButtonPressed: {
        // While editing, the press is consumed without being passed on.
        if (isEditing()) {
            return true;
        }
        UIMessage copy(message);
        copy.set(UIKey::kDataSetId, m_table != nullptr ? m_table->getListId() : 0);
        copy.set(UIKey::kSerial, getSerial());
        sendMessage(copy);
        return true;
    }
    case kUIMsgCellLayoutChanged:
        handleCellLayoutChanged();
        return true;
    case kUIMsgButtonPressed:
        // A press only causes a redraw; the action follows on release. The range tests depend on
        // the order of the ids in browser_widget, so a new id placed inside a range is caught here
        // as well.
        if ((id >= browser_widget::kEdit && id <= browser_widget::kConnectMixes)
            || (id >= browser_widget::kAddToPlaylist && id <= browser_widget::kSoundCloudFavorite)
            || id == UIMediaTableCell::kRetryId) {
            invalidateCache();
            return true;
        }
        return false;
    case kUIMsgButtonReleased:
        return handleButtonReleased(message);
    default:
        return false;
    }
}

bool UIMediaPane::handleButtonReleased(const UIMessage& message)
{
    int id = 0;
    readParam(message, UIKey::kId, id);
    if (id >= browser_widget::kSortTitle && id <= browser_widget::kSortPlaylist) {
        handleSortButton(id);
        return true;
    }
    switch (id) {
    case browser_widget::kEdit:
        // The release is consumed but ignored while the list moves or is touched.
        if (m_table == nullptr || (m_table->isIdle() && m_table->openTouchCount() == 0)) {
            UIMessage request(kUIMsgEditModeRequest);
            if (m_editButton != nullptr) {
                // Asks for the opposite of the current mode; the mode itself is not changed here.
                request.set(UIKey::kEnable, !isEditing());
            }
            request.set(UIKey::kSerial, getSerial());
            sendMessage(request);
        }
        return true;
    case browser_widget::kAdd:
    case browser_widget::kAddToPlaylist:
        sendMessage(UIMessage(kUIMsgOpenPicker));
        return true;
    case browser_widget::kMove: {
        UIMessage picker(kUIMsgOpenPicker);
        // This flag sets a move apart from an add, which opens the same picker without it.
        picker.set(UIKey::kFolder, true);
        sendMessage(picker);
        return true;
    }
    case browser_widget::kAddTrack: {
        UIMessage picker(kUIMsgOpenPicker);
        picker.set(UIKey::kSelectedRowId, m_parentRowId);
        picker.set(UIKey::kDataSetId, m_parentDatasetId);
        sendMessage(picker);
        invalidateCache();
        return true;
    }
    case browser_widget::kConnectMixes: {
        UIMessage open(kUIMsgOpenSessionRecording);
        // Filled in by the kUIMsgTableAsset reply, which is also what makes this button visible.
        open.set(UIKey::kAssetId, m_linkedRecordingId);
        sendMessage(open);
        invalidateCache();
        return true;
    }
    case browser_widget::kLoadDeckA:
    case browser_widget::kLoadDeckB: {
        UIMessage copy(message);
        copy.set(UIKey::kMediaPaneId, getSerial());
        sendMessage(copy);
        return true;
    }
    case browser_widget::kUploadMixcloud: {
        UIMessage upload(kUIMsgUploadRecording);
        m_focusAsset.writeToMessage(upload);
        sendMessage(upload);
        return true;
    }
    case browser_widget::kOpenIn: {
        UIMessage openIn(kUIMsgOpenInRequest);
        m_focusAsset.writeToMessage(openIn);
        if (m_focusPanel != nullptr) {
            const UIPoint anchor = m_focusPanel->openInButtonCenter();
            openIn.set(UIKey::kXPos, anchor.x);
            openIn.set(UIKey::kYPos, anchor.y);
        }
        sendMessage(openIn);
        setOpenInButtonActive(true);
        invalidateCache();
        return true;
    }
    case browser_widget::kSoundCloudFavorite: {
        // The button flips at once, without waiting for a reply, and the message carries the new
        // state. Without a panel the state sent is false.
        const bool favorite = m_focusPanel != nullptr && !m_focusPanel->isFavoriteActive();
        if (m_focusPanel != nullptr) {
            m_focusPanel->setFavoriteActive(favorite);
        }
        UIMessage like(kUIMsgSoundCloudFavorite);
        m_focusAsset.writeToMessage(like);
        like.set(UIKey::kEnable, favorite);
        sendMessage(like);
        return true;
    }
    case UIMediaTableCell::kRetryId:
        // Returning false after the redraw leaves the retry itself to another handler.
        invalidateCache();
        return false;
    default:
        return false;
    }
}

void UIMediaPane::handleEngineMessage(const UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgTrackInfo: {
        if (m_kind != 8 && m_kind != 9) {
            return;
        }
        AssetResID asset;
        asset.readFromMessage(message);
        // Info about another asset must not reach the panel or the offline flag, but the selected
        // row is refreshed either way.
        if (asset == m_focusAsset) {
            if (m_focusPanel != nullptr) {
                m_focusPanel->handleEngineMessage(message);
            }
            m_hasContent = true;
            // A message without the flag counts as online, which allows the no-recommendation
            // labels in update.
            bool offline = false;
            readParam(message, UIKey::kTrackIsOffline, offline);
            m_trackOffline = offline;
        }
        if (m_table != nullptr) {
            m_table->refreshRow(m_selectedRowId);
        }
        invalidateCache();
        break;
    }
    case kUIMsgTableAsset: {
        int rowId = 0;
        int assetId = 0;
        // A late reply for an earlier parent row is dropped by the row test, and asset 0 means
        // there is no linked recording.
        if (readParam(message, UIKey::kSelectedRowId, rowId) && rowId == m_parentRowId
            && readParam(message, UIKey::kAssetId, assetId) && assetId != 0) {
            hideItem(m_connectMixesButton, false);
            m_linkedRecordingId = assetId;
            invalidateCache();
        }
        break;
    }
    case kUIMsgDataSetCount:
        handleStoredSortOrder(message);
        break;
    case kUIMsgDebugDrawTimes:
        zo::logger::Logger::instance().logf(
            "          MediaPane config %d draw time %.1fms\n", m_kind, static_cast<double>(takeDrawTime() * 1000.0f));
        break;
    case kUIMsgLoadBlocked:
        if (m_focusPanel != nullptr) {
            m_focusPanel->handleEngineMessage(message);
        }
        break;
    default:
        break;
    }
}

} // namespace zo::kesk
