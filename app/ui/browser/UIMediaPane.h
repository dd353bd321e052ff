#pragma once

#include <vector>

#include "UIMediaPaneTouch.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/ui/IUITableDelegate.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class IUITableDataSource;
class UIButton;
class UIMessage;
class UITable;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

struct CoverArt;
class UIMediaPaneFocusPanel;

// One list pane of the track browser: a table of media rows with its button
// bar and, in the detail kinds, a focus panel above the list. The pane is
// the table's delegate: it makes the cells, turns taps, moves, removals and
// content requests into UI messages for the browser, keeps its list's sort
// order and edit mode, and decides what a finger is doing (swipe the panes,
// scroll the list, or move the focus panel).
class UIMediaPane : public zo::vekit::UIItem, public zo::vekit::IUITableDelegate {
public:
    static constexpr int kMaxKind = 16;
    static constexpr float kFocusStrip = 40.0f; // points of a closed focus panel

    explicit UIMediaPane(const int& kind);
    ~UIMediaPane() override;

    // --- Item ---
    void draw(const zo::vekit::UIRect& clip) override;
    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    void layoutContents() override;
    void animationFinished(int childSerial) override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;
    void childRemoved(int childSerial) override;

    // --- Table delegate ---
    void rowTapped(zo::vekit::UITable* table, const zo::vekit::UIPoint& point, int rowId, int touchId) override;
    void rowRemovalFinished(zo::vekit::UITable* table, int rowId) override;
    void rowMoved(zo::vekit::UITable* table, int origIndex, int newIndex) override;
    zo::vekit::UITableCell* createCell(zo::vekit::UITable* table) override;
    void rowNeedsContent(zo::vekit::UITable* table, int rowId) override;

    // The pane's own configure (by list kind) sits beside the item's
    // configure from a layout resource.
    using zo::vekit::UIItem::configure;
    void configure(const int& kind);
    void reconfigure(const int& kind);

    // --- Lists and content ---
    void setDataSource(zo::vekit::IUITableDataSource* dataSource);
    void showList(int datasetId);
    void showListKeepingScroll(const int& datasetId);
    void resetList(const int& datasetId);
    void setList(int datasetId);
    void showChildList(const int& datasetId, const int& rowId);
    void reshowChildList();
    void showChildListKeepingScroll(const int& datasetId, const int& rowId);
    void showRecommendations(const int& datasetId, const int& rowId);
    void markDetailLoaded();
    void setSearchText(const zo::vekit::String& text);
    void reloadKeepingScroll();
    void refreshRow(const int& rowId);
    void setParentRow(const int& datasetId, const int& rowId);
    void setFocusAsset(const AssetResID& asset);
    void purgeCaches();
    void setHasContent(const bool& hasContent) { m_hasContent = hasContent; }
    void setCurrent(const bool& current) { m_isCurrent = current; }
    bool isCurrent() const { return m_isCurrent; }
    int selectedRowId() const { return m_selectedRowId; }
    // The next showRecommendations for the same row builds its list again.
    void clearDetailLoaded() { m_detailLoaded = false; }
    void setRedrawAfterLayout(bool redraw) { m_redrawAfterLayout = redraw; }
    void setListEditFlags(const int& flags) { m_listEditFlags = flags; }
    void setAddButtonTag(int tag);
    void relayoutNow(bool listState);

    // --- Selection, scrolling and queries ---
    bool selectRow(const int& rowId);
    void selectRowIndex(const int& index);
    void clearSelection();
    int firstSelectedRowId() const;
    bool getFirstSelectedRow(int& index) const;
    AssetResID selectedAsset() const;
    int rowCount() const;
    int firstRowId() const;
    bool isRowEditable(const int& rowId) const;
    bool isFolderRow(int rowId) const;
    void getCheckedRowIds(std::vector<int>& out) const;
    void getUncheckedRowIds(std::vector<int>& out) const;
    float getScrollRow() const;
    void scrollToRow(const float& row, const float& seconds, bool clamp);
    void centerRow(const int& rowId, const float& seconds);
    // Rows that fit the table, and the row height; (0, 0) without rows of height.
    std::pair<float, float> visibleRowCount() const;
    const zo::vekit::String& headerText() const { return m_title; }
    int paneKindForRow(int rowId) const;
    int rowItemType(int rowId) const;

    // --- Sorting and edit mode ---
    void toggleSort(int key);
    void setSortOrder(int key);
    int getSortKey() const { return m_sortKey; }
    void setSortKey(int key) { m_sortKey = key; }
    bool isSortDescending() const { return m_sortDescending; }
    void activateSortButton(int id);
    void syncSortButtons();
    void setSortButtonsVisible(bool visible);
    void showAlbumOrderButton(bool shown);
    void showPlaylistOrderButton(bool shown);
    static int activeButtonId(const std::vector<zo::vekit::UIButton*>& buttons);
    void setEditMode(const bool& on);
    bool isEditing() const;
    void setEditAvailable(const bool& available);
    void updateEditAvailability();
    void resetEditState();
    void updateActionButtons();
    void setAddButtonVisible(const bool& visible);
    void setLoginHintVisible(const bool& visible);

    // --- Focus panel ---
    void setFocusPanelOpen(const bool& open, const bool& scrollToSelection);
    void setFocusPanelState(const bool& open);
    void showCoverArt(const CoverArt& art);
    void flashLoadTargets();
    void resetLoadSlider();
    void setOpenInButtonActive(bool active);
    // The load slider's deck targets and armed state; the pane stays idle
    // only when they changed nothing.
    void markIdle(bool deckA, bool deckB, int armed);
    // The upload button's state; redraws when it changed.
    void updateFocusButtons(int uploadAllowed, bool enabled);
    // Load availability by block flags (recording, inter-app audio, offline).
    void refreshFocusState(int blockFlags);

    // --- Per frame ---
    void update();
    void handleEngineMessage(const zo::vekit::UIMessage& message);
    void cancelAllTouches();

    int kind() const { return m_kind; }
    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    zo::vekit::UITable* table() const { return m_table; }
    UIMediaPaneFocusPanel* focusPanel() const { return m_focusPanel; }
    zo::vekit::UITextLabel* emptyHint() const { return m_emptyHint; }
    const std::vector<zo::vekit::UIButton*>& sortButtons() const { return m_sortButtons; }
    zo::vekit::UIButton* editButton() const { return m_editButton; }
    const AssetResID& focusAsset() const { return m_focusAsset; }
    bool hasContent() const { return m_hasContent; }
    // A list pane put in place before its list is chosen (the tablet's
    // right column in PL or HIS before a playlist or a set is tapped): it
    // draws nothing and takes no touch, so that no header row stays there
    // from the list it showed before.
    bool waitsForItsList() const;
    bool isFocusOpen() const { return m_focusOpen; }
    bool isIdle() const { return m_idle; }
    int browserPage() const { return m_browserPage; }
    int listEditFlags() const { return m_listEditFlags; }
    int redrawCountdown() const { return m_redrawCountdown; }
    bool reloadsOnCellLayout() const { return m_reloadOnCellLayout; }
    const zo::vekit::SimplePtrArray<UIMediaPaneTouch*>& touches() const { return m_touches; }

private:
    // Clips the focus panel to the pane's frame as it stands now.
    void clipFocusPanelToPane();
    void placeEditButtons();
    void sendWithList(zo::vekit::UIMessage& message);
    int baseCellMode() const { return m_kind == 3 || m_kind == 8 ? 16 : 0; }
    void applyEditCellMode();
    bool handleButtonReleased(const zo::vekit::UIMessage& message);
    void handleSortButton(int id);
    void handleCellLayoutChanged();
    void handleStoredSortOrder(const zo::vekit::UIMessage& message);
    void markSortKeyFromButton(int id);
    void makeOnlyActiveSortButton(int id);
    void setSortButtonsLocked(bool locked);
    bool anyRowWithCheckState(std::initializer_list<int> states) const;
    bool pullDownDuringUpdate();
    // Shows the kind's empty-list line while its list has no rows.
    void showEmptyHintWhenEmpty();
    UIMediaPaneTouch* findTouch(int touchId, std::size_t* index = nullptr) const;
    void removeTouch(std::size_t index);
    zo::vekit::UIItem* targetOf(const UIMediaPaneTouch& touch);
    void dragFocusPanel(UIMediaPaneTouch& touch, const zo::vekit::UIPoint& p);
    void sendSwipe(const UIMediaPaneTouch& touch, bool finalUpdate, bool withVelocity, bool zeroMove);
    float top() const { return getOrigin().y + getHeight(); }

    zo::vekit::UITable* m_table = nullptr;
    int m_selectedRowId = 0;
    AssetResID m_focusAsset;
    std::vector<zo::vekit::UIButton*> m_sortButtons;
    zo::vekit::UIButton* m_addButton = nullptr;
    zo::vekit::UIButton* m_addTrackButton = nullptr;
    zo::vekit::UIButton* m_editButton = nullptr;
    zo::vekit::UIButton* m_moveButton = nullptr;
    zo::vekit::UIButton* m_connectMixesButton = nullptr;
    zo::vekit::UIButton* m_createPlaylistButton = nullptr;
    int m_kind = 0;
    int m_level = 0;
    zo::vekit::SimplePtrArray<UIMediaPaneTouch*> m_touches;
    int m_listEditFlags = 0;
    int m_sortKey = 0;
    bool m_sortDescending = false;
    bool m_detailLoaded = false;
    bool m_hasContent = false;
    int m_parentDatasetId = -1;
    int m_parentRowId = -1;
    bool m_idle = true;
    int m_pixelWidth = 0;
    int m_pixelHeight = 0;
    int m_redrawCountdown = 0;
    UIMediaPaneFocusPanel* m_focusPanel = nullptr;
    bool m_focusOpen = false;
    zo::vekit::String m_title;
    bool m_isCurrent = false;
    bool m_sortKeyUnset = true;
    zo::vekit::UITextLabel* m_noRecommendLabel = nullptr;
    zo::vekit::UITextLabel* m_noRecommendLabel2 = nullptr;
    zo::vekit::UITextLabel* m_noTracksLabel = nullptr;
    bool m_redrawAfterLayout = false;
    bool m_reloadOnCellLayout = false;
    bool m_forceLayout = false;
    float m_addButtonOffset = 0.0f;
    bool m_measureAddButton = true;
    int m_linkedRecordingId = 0;
    bool m_trackOffline = true;
    int m_browserPage = 0;
    zo::vekit::UITextLabel* m_loginHint = nullptr;
    zo::vekit::UITextLabel* m_emptyHint = nullptr; // what an empty list of this kind means
};

} // namespace zo::kesk
