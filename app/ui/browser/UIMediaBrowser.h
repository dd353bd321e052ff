#pragma once

#include <vector>

#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UIMessage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class AssetDataSource;
struct CoverArt;
class UIMediaModeBar;
class UIPreferences;
class UIMediaPane;
struct UIMediaPaneStack;

// The track browser: a row of sliding list panes under a mode bar. A mode
// (a top-level category) builds its first panes; a row tap opens the next
// pane to the right and pushes the earlier ones left, down to a track's
// detail pane, from which the track is loaded onto a deck. Pane geometry and
// the way panes follow a swipe belong to the phone and tablet variants.
//
// Levels: 0..4 are on-screen slots counted from the left, 5 is parked
// (off screen, hidden, contents kept).
class UIMediaBrowser : public zo::vekit::UIItem, public zo::vekit::IUITableDataSource {
public:
    static constexpr int kParked = 5;

    // Pane kinds the browser fills itself.
    static constexpr int kKindLocalCategories = 12;
    static constexpr int kKindSearchHistory = 15;
    static constexpr int kKindStreamingCategories = 16;
    static constexpr int kKindTrackDetail = 8;
    static constexpr int kKindRecordingDetail = 9;

    UIMediaBrowser();
    ~UIMediaBrowser() override;

    // --- The browser's own tables (categories, search history) ---
    int numberOfRows(zo::vekit::UITable* table) override;
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable* table, int row) override;
    void fillRow(zo::vekit::UITable* table, int row, zo::vekit::UITableRowInfo* info) override;

    // --- Device geometry ---
    virtual void swipePane(int index, bool finalUpdate, float moveX) = 0;
    // Lower-left corner of a level's slot.
    virtual zo::vekit::UIPoint paneOrigin(int level, int index) const = 0;
    virtual void revealAsset(const AssetResID& asset) = 0;
    virtual void popPane() = 0;
    // Only the width is defined: one pane slot.
    virtual zo::vekit::Size<float> paneSize() const = 0;

    // --- Item ---
    void layoutContents() override;
    void animationFinished(int childSerial) override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    // Null or another kind of data source leaves the browser without one.
    void setDataSource(zo::vekit::IUITableDataSource* source);
    void update(bool deckAAudible, bool deckBAudible, bool loadLocked);

    // --- Pane management ---
    void relayoutPanes();
    void placePane(int index, int level, bool animate);
    // The pane at afterIndex + 1, created or reconfigured to kind.
    int ensurePane(int afterIndex, int kind);
    void retirePanes(int first, bool animate);
    void setCurrentPane(int index);
    void markLastVisiblePaneCurrent();
    int currentPaneIndex() const;
    int paneIndexOfSerial(int serial) const;

    // The caller also sets the mode bar's mode (setBarMode).
    bool setMode(int mode, bool animate, bool force);
    // The mode bar shows mode; modes without a button (256 none yet, 264
    // search, 0 preferences) are kept here, as the bar shows no button then.
    void setBarMode(int mode);
    int currentMode() const { return m_mode; }
    void updatePaneHeader();
    void sendTrackListState();
    void invalidatePanes();
    void cancelPaneTouches();
    void navigateToPath(const std::vector<int>& path);
    void reset();
    void goBack();

    // --- For the deck screens (UIMediaBrowserDeckFrameOps.cpp) ---
    // The selection of the first pane that has one, from the left: the row
    // behind a track's detail pane (and the track it shows when asked), the
    // checked rows of a pane in edit mode, or the rows a history pane keeps.
    void getSelectedItems(std::vector<int>& ids, int& listId, AssetResID* detailAsset) const;
    // The selected row of the group pane left of paneIndex; false when there
    // is no such group pane or nothing is selected in it.
    bool getParentGroup(int paneIndex, int& groupRow, int& listId) const;
    void coverArtLoaded(const AssetResID& asset, const CoverArt& art);
    void reloadRecommendations();
    void flashLoadSliders();
    void resetLoadSliders();
    void leaveEditMode();

    // --- Engine messages and hardware browsing (UIMediaBrowserEngine.cpp) ---
    void handleEngineMessage(const zo::vekit::UIMessage& message);
    void reloadTrackPanes();
    void refreshDetailPanes();
    void setUploadAvailable(bool idle);
    zo::vekit::UITextLabel* statusLabel() const { return m_statusLabel; }
    bool isStepBackPending() const { return m_stepBackPending; }

    // --- Search, preferences and the streaming-unavailable state (UIMediaBrowserSearch.cpp) ---
    void setSearchActive(const bool& on);
    void settleAfterClose();
    void closeTextEntry();
    void setSearchText(const zo::vekit::String& text);
    void openPreferences();
    void closePreferences();
    void setStreamingUnavailable(bool unavailable);
    void leaveStreamingWhenOffline();
    bool isPreferencesOpen() const { return m_preferencesOpen; }
    const zo::vekit::String& searchText() const { return m_searchText; }

    // --- Row taps (see UIMediaBrowserTaps.cpp) ---
    void handleRowTapped(const zo::vekit::UIMessage& tap);
    void processQueuedTap(const zo::vekit::UIMessage& tap);
    void openCurrentSelection();

    // --- State for the deck frames and the variants ---
    UIMediaModeBar* modeBar() const { return m_modeBar; }
    const std::vector<UIMediaPane*>& panes() const { return m_panes; }
    UIMediaPane* pane(int index) const;
    int paneCount() const { return static_cast<int>(m_panes.size()); }
    AssetDataSource* dataSource() const { return m_dataSource; }
    bool isSearchActive() const { return m_searchActive; }
    bool isFirstLayoutPending() const { return m_firstLayoutPending; }
    float headerHeight() const { return m_headerHeight; }
    float paneHeight() const;
    float modeBarWidth() const;
    const AssetResID& detailAsset() const { return m_detailAsset; }
    void setDetailAsset(const AssetResID& asset) { m_detailAsset = asset; }
    void setPendingReveal(const AssetResID& asset) { m_pendingReveal = asset; }
    const AssetResID& pendingReveal() const { return m_pendingReveal; }
    // What the deck screen allows: 1 a recording runs, 2 streamed tracks are blocked.
    void setAvailability(int flags) { m_availability = flags; }
    int availability() const { return m_availability; }
    bool isUploadIdle() const { return m_uploadIdle; }
    int queuedTapCount() const { return static_cast<int>(m_queuedTaps.size()); }
    zo::vekit::UIButton* backButton() const { return m_backButton; }
    zo::vekit::UITextLabel* paneHeader() const { return m_paneHeader; }
    zo::vekit::UIImage* streamingUnavailableImage() const { return m_streamingUnavailableImage; }
    void setUploadState(bool idle, bool loggedIn)
    {
        m_uploadIdle = idle;
        m_uploadLoggedIn = loggedIn;
    }
    const zo::vekit::SimplePtrArray<zo::vekit::String*>& searchHistory() const { return m_searchHistory; }
    void addSearchHistory(const zo::vekit::String& text);

protected:
    // The header text of a mode; empty for one without.
    static const char* modeHeaderText(int mode);
    static bool isOwnTableKind(int kind)
    {
        return kind == kKindLocalCategories || kind == kKindSearchHistory || kind == kKindStreamingCategories;
    }
    bool isDetailKind(int kind) const { return kind == kKindTrackDetail || kind == kKindRecordingDetail; }
    void clipBackground();
    void releaseListsRightOf(int index);
    bool handleButtonReleased(const zo::vekit::UIMessage& message);
    void handlePaneSwipe(const zo::vekit::UIMessage& message);
    void handleRowNeedsContent(const zo::vekit::UIMessage& message);
    void handleCellButton(const zo::vekit::UIMessage& message);
    void sendLoad(const zo::vekit::UIMessage& message);
    void tapFirstPaneRow(int mode);
    // The list a pane shows; 0 for none.
    static int listIdOf(const UIMediaPane* pane);
    // Opens the detail pane of an asset right of pane after (-1: as pane 0).
    void showAssetDetail(int after, const AssetResID& asset);
    void enterSearch();
    // The search pane's width: all of the pane area right of the mode bar.
    float searchPaneWidth() const;
    void showSearchField();
    void submitSearchKey();
    void pressSettings();
    // The preferences left another way than by the gear (a mode chosen, the
    // search entered): the gear's next tap opens them again.
    void leavePreferences();
    void handleListEditResult(const zo::vekit::UIMessage& message);
    void scrollByHardware(const zo::vekit::UIMessage& message);
    void handleReachabilityChanged();
    void showAnalysisProgress(const zo::vekit::UIMessage& message);
    // After a reload, the detail pane right of listPane when it showed gone,
    // a track no longer in that list.
    void followListInDetail(int listPane, const AssetResID& gone);
    void updateAllFocusButtons();
    // Pane memory (UIMediaBrowserMemory.cpp): one saved chain per mode.
    void saveModePanes();
    bool restoreModePanes(int mode, bool fallbackToFirst);
    int selectAssetRow(int paneIndex, const AssetResID& asset);
    void forgetModePanes();

    UIMediaModeBar* m_modeBar = nullptr;
    std::vector<UIMediaPane*> m_panes;
    AssetDataSource* m_dataSource = nullptr;
    bool m_searchActive = false;
    AssetResID m_detailAsset;
    zo::vekit::UIImage* m_background = nullptr;
    zo::vekit::UIButton* m_searchButton = nullptr;
    zo::vekit::UIItem* m_searchImage = nullptr;
    zo::vekit::UIImage* m_searchIcon = nullptr;
    zo::vekit::UIImage* m_streamingUnavailableImage = nullptr;
    zo::vekit::UIButton* m_globalButton = nullptr;
    zo::vekit::UIButton* m_localButton = nullptr;
    zo::vekit::UITextLabel* m_statusLabel = nullptr;
    zo::vekit::UIImage* m_paneOverlay = nullptr;
    zo::vekit::UITextLabel* m_paneOverlayText = nullptr;
    bool m_firstLayoutPending = true;
    zo::vekit::String m_searchText;
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> m_queuedTaps;
    UIPreferences* m_preferences = nullptr;
    int m_swipingPane = 0;
    int m_savedMode = 0;
    zo::vekit::UIButton* m_settingsButton = nullptr;
    zo::vekit::UIButton* m_backButton = nullptr;
    zo::vekit::UIButton* m_searchBox = nullptr;
    zo::vekit::String m_lastSearchText;
    zo::vekit::UITextLabel* m_paneHeader = nullptr;
    AssetResID m_pendingReveal;
    int m_availability = 0;
    int m_songsSortKey = 0;
    int m_songsListId = 0;
    bool m_revealArmed = false;
    bool m_stepBackPending = false;
    bool m_restoreStopsAtGroup = false;
    bool m_uploadIdle = true;
    bool m_uploadLoggedIn = false;
    bool m_reloadHistoryList = false;
    int m_pendingRecordingRow = 0;
    bool m_selectStreamOnRestore = false;
    int m_modeBeforeSearch = 0;
    zo::vekit::SimplePtrArray<zo::vekit::String*> m_searchHistory;
    zo::vekit::SimplePtrArray<UIMediaPaneStack*> m_modeStacks;
    bool m_refreshHistoryPane = false;
    bool m_refreshStreamingMode = false;
    float m_headerHeight = 44.0f;
    bool m_preferencesOpen = false;
    int m_mode = 256;
    bool m_streamingUnavailable = false;
};

} // namespace zo::kesk
