/*
 * Turns taps, button releases and swipes into pane changes, and asks the streaming service for
 * more rows. A row tap is handled in two steps: handleRowTapped creates and places the panes and
 * queues a copy of the message in m_queuedTaps, then processQueuedTap fills the opened pane with
 * its list. While a tap is queued, further ones are dropped, because the queued message refers to
 * panes by index. openCurrentSelection feeds the same path with a message it builds itself.
 */
#include <memory>

#include "BrowserViewHelpers.h"
#include "BrowserWidgetIds.h"
#include "IStreamingRequests.h"
#include "UIMediaBrowser.h"
#include "UIMediaModeBar.h"
#include "UIMediaPane.h"
#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/browser_cell/UIMediaTableCell.h"
#include "core/net/NetworkStatus.h"
#include "core/online/SoundCloudRequestKinds.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITable.h"

// Row taps, the messages of the panes and buttons, and paging of streamed
// lists.

namespace zo::kesk {

using namespace browser_view;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr int kMaxPagedRow = 999; // rows past this are not paged further

// Playlists of these types are kept from sorting and editing by the tap code below.
bool isStreamedPlaylist(const AssetResID& asset)
{
    return asset.restype == 12 || asset.restype == 13;
}

// Pane kind that a streaming group item opens, by the row's item type.
int streamingGroupPaneKind(int itemType)
{
    switch (itemType) {
    case 16:
        return 5;
    case 18:
    case 21:
        return 4;
    case 17:
    case 20:
        return 6;
    default:
        return 1;
    }
}

// List type the data source builds for the search text, by item type 15..21.
uint32_t streamingGroupListType(int itemType)
{
    // Indexed by item type minus 15, so type 17 gives kTypes[2], which is 3. The seven entries
    // must stay in step with the range 15 to 21; outside it the result is 1.
    static constexpr uint32_t kTypes[] = { 1, 2, 3, 4, 11, 14, 12 };
    return itemType >= 15 && itemType <= 21 ? kTypes[itemType - 15] : 1;
}

} // namespace

// The result tells whether the browser claims the message. Mode button presses are claimed without
// any action, since the mode changes on release.
bool UIMediaBrowser::handleMessage(const UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgButtonPressed: {
        const int id = intParam(message, UIKey::kId, 0);
        return (id >= browser_widget::kFirstModeButton && id <= UIMediaModeBar::kModeRecordings)
            || id == UIMediaModeBar::kModeTrackList || id == UIMediaModeBar::kModeStreaming
            || (id >= browser_widget::kSortTitle && id <= browser_widget::kSortPlaylist);
    }
    case kUIMsgButtonReleased:
        return handleButtonReleased(message);
    case kUIMsgBrowserRowTapped:
        // A tap still in the queue holds pane indexes that a second tap could make stale, so the
        // second one is dropped but still reported as handled.
        if (intParam(message, UIKey::kSelectedRowId, 0) != -2 && m_queuedTaps.empty()) {
            handleRowTapped(message);
        }
        return true;
    case kUIMsgBrowserRowNeedsContent:
        handleRowNeedsContent(message);
        return true;
    case kUIMsgPaneSwipe:
        handlePaneSwipe(message);
        return true;
    case kUIMsgCellButtonPressed:
        handleCellButton(message);
        return true;
    case kUIMsgOpenPicker: {
        const int row = intParam(message, UIKey::kSelectedRowId, 0);
        const int list = intParam(message, UIKey::kDataSetId, 0);
        // For a playlist with streamed tracks, a copy marked with kHasStreams goes out in place of
        // the original, which is claimed. In other cases false leaves the original unclaimed.
        if (row != 0 && list != 0 && m_dataSource != nullptr
            && m_dataSource->rowPlaylistHasSoundCloudTracks(list, row)) {
            UIMessage copy(message);
            copy.set(UIKey::kHasStreams, true);
            sendMessage(copy);
            return true;
        }
        return false;
    }
    case kUIMsgOpenSessionRecording:
        m_pendingRecordingRow = intParam(message, UIKey::kAssetId, 0);
        return true;
    case kUIMsgSortOrderChanged:
        // Only the songs list has its sort key remembered; processQueuedTap applies it when that
        // list is opened again.
        if (intParam(message, UIKey::kDataSetId, 0) == m_songsListId) {
            m_songsSortKey = intParam(message, UIKey::kIntValue, 0);
        }
        return true;
    case kUIMsgEditModeRequest: {
        const bool enable = boolParam(message, UIKey::kEnable, false);
        const int serial = intParam(message, UIKey::kSerial, 0);
        for (UIMediaPane* p : m_panes) {
            // Turning editing on for one pane turns it off for the others, and a disabling request
            // ends it everywhere.
            p->setEditMode(enable && p->getSerial() == serial);
        }
        return true;
    }
    default:
        return false;
    }
}

bool UIMediaBrowser::handleButtonReleased(const UIMessage& message)
{
    const int id = intParam(message, UIKey::kId, 0);
    if (id == browser_widget::kLoadDeckA || id == browser_widget::kLoadDeckB) {
        sendLoad(message);
        return true;
    }
    if ((id >= browser_widget::kFirstModeButton && id <= UIMediaModeBar::kModeRecordings)
        || id == UIMediaModeBar::kModeTrackList || id == UIMediaModeBar::kModeStreaming) {
        // The notice and the preferences state have to go before setMode builds the panes that
        // replace them.
        hideItem(m_streamingUnavailableImage);
        cancelPaneTouches();
        leavePreferences();
        const bool result = setMode(id, true, false);
        setBarMode(id);
        updatePaneHeader();
        if (id == UIMediaModeBar::kModeStreaming) {
            // Comes after setMode because showing the notice saves and retires the chain which
            // that call has just set up.
            setStreamingUnavailable(!NetworkStatus::isReachable());
        }
        return result;
    }
    switch (id) {
    case browser_widget::kSearch:
        showSearchField();
        return true;
    case browser_widget::kSettingsButton:
        pressSettings();
        return true;
    case UIMediaTableCell::kRetryId:
        submitSearchKey();
        return true;
    case browser_widget::kBackButton:
        goBack();
        return true;
    case browser_widget::kScrollToTop: {
        // Searches from the right, so the list that scrolls is the last one not parked.
        for (int i = paneCount() - 1; i >= 0; --i) {
            if (pane(i)->level() < kParked) {
                pane(i)->scrollToRow(0.0f, 0.2f, false);
                break;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// Loads the asset in focus in the pane that sent the message; position 0 stands for deck A and 1
// for deck B. An unknown serial loads nothing.
void UIMediaBrowser::sendLoad(const UIMessage& message)
{
    const UIMediaPane* source = pane(paneIndexOfSerial(intParam(message, UIKey::kMediaPaneId, 0)));
    if (source == nullptr) {
        return;
    }
    UIMessage load(kUIMsgLoadSelectedTrack);
    load.set(UIKey::kDeckScreenPosition, intParam(message, UIKey::kId, 0) == browser_widget::kLoadDeckA ? 0 : 1);
    load.set(UIKey::kResourceId, source->focusAsset().resid);
    load.set(UIKey::kResourceType, source->focusAsset().restype);
    sendMessage(load);
}

void UIMediaBrowser::handleCellButton(const UIMessage& message)
{
    AssetResID asset(intParam(message, UIKey::kResourceId, 0), intParam(message, UIKey::kResourceType, 0));
    // An asset of type 5 is exchanged for the asset that its list row refers to; if that lookup
    // fails, the original is kept.
    if (asset.restype == 5 && m_dataSource != nullptr) {
        AssetResID track;
        if (m_dataSource->getRowAsset(
                intParam(message, UIKey::kDataSetId, 0), intParam(message, UIKey::kSelectedRowId, 0), track)) {
            asset = track;
        }
    }
    m_detailAsset = asset;
    UIMediaPane* source = pane(paneIndexOfSerial(intParam(message, UIKey::kSerial, 0)));
    if (source != nullptr) {
        source->setFocusAsset(asset);
    }
}

// Passes a swipe on to swipePane and keeps track of which pane owns it, so that a second finger on
// another pane cannot interfere.
void UIMediaBrowser::handlePaneSwipe(const UIMessage& message)
{
    const int serial = intParam(message, UIKey::kMediaPaneId, 0);
    // m_swipingPane holds the serial of the owner, with 0 for none; updates from other panes are
    // ignored until the owner's final one.
    if (m_swipingPane != 0 && m_swipingPane != serial) {
        return;
    }
    const int index = paneIndexOfSerial(serial);
    // A message without the flag counts as final, so a swipe cannot remain open for want of it.
    const bool finalUpdate = boolParam(message, UIKey::kFinalUpdate, true);
    float distance = 0.0f;
    readParam(message, UIKey::kXMoveSize, distance);
    float velocity = 0.0f;
    if (finalUpdate && readParam(message, UIKey::kXMoveVelocity, velocity)) {
        // Release speed extends the travel: a velocity of 800 adds 100 points, so a short flick
        // can reach the next slot.
        distance += velocity * 0.125f;
    }
    swipePane(index, finalUpdate, distance);
    m_swipingPane = finalUpdate ? 0 : serial;
    if (finalUpdate) {
        updatePaneHeader();
    }
    clipBackground();
}

// First half of a tap: places the panes and sends the messages that need no list. The dataset and
// row stay in the queued copy, from which processQueuedTap later fills the opened pane.
void UIMediaBrowser::handleRowTapped(const UIMessage& tap)
{
    const int tapped = paneIndexOfSerial(intParam(tap, UIKey::kSerial, 0));
    if (tapped < 0) {
        return;
    }
    UIMediaPane* source = pane(tapped);
    // While editing, a tap may merely rename the row, so the lists to the right are left alone.
    if (!source->isEditing()) {
        releaseListsRightOf(tapped);
    }
    const int row = intParam(tap, UIKey::kSelectedRowId, 0);
    const int datasetId = intParam(tap, UIKey::kDataSetId, 0);
    // The row decides the action, not the pane as a whole, so rows of one pane may lead to
    // different kinds.
    const int action = source->paneKindForRow(row);
    for (UIMediaPane* p : m_panes) {
        p->setCurrent(false);
    }
    sendTrackListState();

    // The chosen pane slides in at level 4, its left neighbours to 3 and 2.
    auto placeOpened = [&](int opened) {
        // During search the left neighbour goes to slot 1, beside the mode bar, instead of slot 2.
        placePane(tapped - 1, m_searchActive ? 1 : 2, true);
        if (source->level() > 2) {
            placePane(tapped, 3, true);
        }
        placePane(opened, 4, true);
        retirePanes(opened + 1, true);
    };
    // Common path for rows that open a list: selects the row, gets a pane of the wanted kind to
    // the right, records the row it came from and slides it in.
    auto open = [&](int kind) {
        source->selectRow(row);
        source->resetEditState();
        const int opened = ensurePane(tapped, kind);
        pane(opened)->setParentRow(datasetId, row);
        placeOpened(opened);
        return opened;
    };
    // Only the root pane's row and scroll position are stored with the mode button.
    auto remember = [&]() {
        if (tapped == 0 && m_modeBar != nullptr) {
            m_modeBar->setActiveModeRow(row);
            m_modeBar->setActiveModeScroll(source->getScrollRow());
        }
    };
    // If the lookup fails, the ids of a default AssetResID are sent.
    auto sendRowAsset = [&](UIMessage& message) {
        AssetResID asset;
        if (m_dataSource != nullptr) {
            m_dataSource->getRowAsset(listIdOf(source), row, asset);
        }
        message.set(UIKey::kResourceId, asset.resid);
        message.set(UIKey::kResourceType, asset.restype);
    };
    auto sendTrackInfo = [&](int list, bool recommended) {
        UIMessage info(kUIMsgShowTrackInfo);
        info.set(UIKey::kDataSetId, list);
        info.set(UIKey::kSelectedRowId, row);
        if (recommended) {
            info.set(UIKey::kRecommended, true);
        }
        sendMessage(info);
    };

    // Stays -1 when the action opens nothing, and then no tap is queued.
    int opened = -1;
    switch (action) {
    case 4:
        // In edit mode a tap on an editable row asks for a new name and returns, so neither the
        // search messages nor the queue below are reached.
        if (source->isEditing()) {
            if (!source->isRowEditable(row)) {
                return;
            }
            UIMessage entry(kUIMsgOpenTextEntry);
            entry.set(UIKey::kTextType, kTextTypeRenameList);
            entry.set(UIKey::kDataSetId, listIdOf(source));
            entry.set(UIKey::kSelectedRowId, row);
            sendRowAsset(entry);
            sendMessage(entry);
            setCurrentPane(tapped);
            return;
        } else {
            source->selectRow(row);
            source->resetEditState();
            opened = ensurePane(tapped, boolParam(tap, UIKey::kFolder, false) ? 4 : 2);
            pane(opened)->activateSortButton(-1);
            placeOpened(opened);
            pane(opened)->setParentRow(datasetId, row);
            remember();
            if (isStreamedPlaylist(source->selectedAsset())) {
                pane(opened)->setSortButtonsVisible(false);
                pane(opened)->setEditAvailable(false);
            } else {
                // For lists that are not streamed, the flag is asked for by message instead of
                // being decided here.
                UIMessage query(kUIMsgQueryListFlag);
                query.set(UIKey::kDataSetId, datasetId);
                query.set(UIKey::kSelectedRowId, row);
                sendMessage(query);
            }
        }
        break;
    case 6:
        opened = open(5);
        break;
    case 5:
        opened = open(2);
        break;
    case 7:
        opened = open(1);
        break;
    case kKindLocalCategories: {
        source->selectRow(row);
        // Maps the ids in kLocalCategories to pane kinds: artists (3) to 6, albums (6) to 5,
        // playlists (8) to 4, genres (11) to 7, and songs (1) to 1.
        const int kind = row == 3 ? 6 : row == 6 ? 5 : row == 8 ? 4 : row == 11 ? 7 : 1;
        opened = ensurePane(tapped, kind);
        pane(opened)->activateSortButton(-1);
        placePane(tapped, 2, true);
        placePane(opened, 4, true);
        retirePanes(opened + 1, true);
        remember();
        break;
    }
    case 1:
    case 2:
    case 3:
    case 13:
        source->selectRow(row);
        source->resetEditState();
        // Track rows lead to a detail pane; its contents are requested at once by sendTrackInfo,
        // while its recommendations wait for the queued step.
        opened = ensurePane(tapped, kKindTrackDetail);
        pane(opened)->setParentRow(datasetId, row);
        placePane(tapped - 1, 2, true);
        if (source->level() > 3) {
            placePane(tapped, 3, true);
        }
        placePane(opened, 4, true);
        retirePanes(opened + 1, true);
        sendTrackInfo(listIdOf(source), false);
        break;
    case 8:
    case 9:
        source->selectRow(row);
        // No new pane opens here, but pointing opened at the tapped pane still queues the tap.
        opened = tapped;
        retirePanes(tapped + 1, true);
        sendTrackInfo(datasetId, true);
        break;
    case 10:
        if (source->isEditing()) {
            UIMessage entry(kUIMsgOpenTextEntry);
            entry.set(UIKey::kTextType, kTextTypeRenameRecording);
            entry.set(UIKey::kDataSetId, datasetId);
            entry.set(UIKey::kSelectedRowId, row);
            sendRowAsset(entry);
            sendMessage(entry);
            return;
        } else {
            source->selectRow(row);
            source->resetEditState();
            opened = ensurePane(tapped, kKindRecordingDetail);
            // A recordings list that is the root has no left neighbour to move and keeps its own
            // place.
            if (tapped != 0) {
                placePane(tapped - 1, 2, true);
                placePane(tapped, 3, true);
            }
            placePane(opened, 4, true);
            retirePanes(opened + 1, true);
            AssetResID asset;
            if (m_dataSource != nullptr) {
                m_dataSource->getRowAsset(listIdOf(source), row, asset);
            }
            pane(opened)->setFocusAsset(asset);
            m_detailAsset = asset;
            sendTrackInfo(datasetId, false);
            remember();
        }
        break;
    case 11:
        // A folder opens another pane of kind 11, so folders can nest; other rows open their
        // tracks in kind 3.
        opened = open(boolParam(tap, UIKey::kFolder, false) ? 11 : 3);
        remember();
        break;
    case 14: {
        const int itemType = source->rowItemType(row);
        opened = open(streamingGroupPaneKind(itemType));
        if (itemType == 19) {
            pane(opened)->setSortButtonsVisible(false);
        }
        break;
    }
    case kKindSearchHistory:
        opened = tapped;
        if (row >= 0 && row < static_cast<int>(m_searchHistory.size())) {
            // Both text members take the old search term, and the message then hands it on as if
            // it had been typed.
            m_lastSearchText = *m_searchHistory[static_cast<std::size_t>(row)];
            m_searchText = m_lastSearchText;
            UIMessage read(kUIMsgReadTextEntry);
            read.set(UIKey::kText, m_searchText);
            sendMessage(read);
        }
        break;
    case kKindStreamingCategories: {
        source->selectRow(row);
        // Rows 22 (playlists) and 26 (explore) lead to further lists and get kind 4; the others
        // get kind 1. showList is called right away, as processQueuedTap has no case for this
        // kind.
        opened = ensurePane(tapped, row == 22 || row == 26 ? 4 : 1);
        pane(opened)->showList(row);
        placeOpened(opened);
        pane(opened)->setSortButtonsVisible(false);
        break;
    }
    default:
        break;
    }

    // Choosing a row ends text entry and submits the current term, whichever of the kinds above it
    // belonged to.
    if (m_searchActive) {
        UIMessage hide(kUIMsgHideTextEntry);
        hide.set(UIKey::kEnable, false);
        sendMessage(hide);
        UIMessage submit(kUIMsgSearchSubmit);
        submit.set(UIKey::kText, m_searchText);
        sendMessage(submit);
    }
    if (opened >= 0) {
        // The tap is copied because the queue outlives this call; the pane indexes are added to
        // the copy for the second step.
        auto* queued = zo::vekit::addOwned(m_queuedTaps, std::make_unique<UIMessage>(tap));
        queued->set(UIKey::kNewIndex, opened);
        queued->set(UIKey::kOriginalIndex, tapped);
        queued->set(UIKey::kSetByHardware, boolParam(tap, UIKey::kSetByHardware, false));
    }
}

// Second half of a tap: looks both panes up by the stored indexes and fills the opened one. It
// must follow handleRowTapped, which has created the pane and set its kind.
void UIMediaBrowser::processQueuedTap(const UIMessage& tap)
{
    const int newIndex = intParam(tap, UIKey::kNewIndex, -1);
    const int origIndex = intParam(tap, UIKey::kOriginalIndex, -1);
    UIMediaPane* opened = pane(newIndex);
    UIMediaPane* source = pane(origIndex);
    // Panes may have gone since the tap was queued; the tap is then dropped.
    if (opened == nullptr || source == nullptr) {
        return;
    }
    const int row = intParam(tap, UIKey::kSelectedRowId, 0);
    const int datasetId = intParam(tap, UIKey::kDataSetId, 0);
    const int action = source->paneKindForRow(row);
    switch (action) {
    case 6:
        opened->showChildList(datasetId, row);
        opened->setListEditFlags(0);
        opened->setEditAvailable(false);
        opened->setAddButtonVisible(false);
        break;
    case kKindLocalCategories:
        opened->showList(row);
        opened->setListEditFlags(row == 1 ? 4 : row == 8 ? 5 : 0);
        if (opened->kind() == 1) {
            opened->updateEditAvailability();
            // A remembered key is applied and also handed straight to the pane as a message, so
            // the two agree; without one, the list sorts by title.
            if (m_songsSortKey != 0) {
                opened->setSortOrder(m_songsSortKey);
                UIMessage order(kUIMsgDataSetCount);
                order.set(UIKey::kIntValue, m_songsSortKey);
                opened->handleMessage(order);
            } else {
                opened->activateSortButton(browser_widget::kSortTitle);
            }
            // Stored so that a later kUIMsgSortOrderChanged can be recognised as belonging to the
            // songs list.
            m_songsListId = listIdOf(opened);
        } else if (opened->kind() == 4) {
            opened->setAddButtonVisible(true);
            opened->updateEditAvailability();
        } else {
            opened->setAddButtonVisible(false);
            opened->setEditAvailable(false);
        }
        break;
    case 1:
    case 2:
    case 3:
    case 13:
        // Opening a track from the results ends the search; by now the detail pane is in the
        // chain, so settleAfterClose can keep it.
        if (m_searchActive) {
            sendMessage(UIMessage(kUIMsgExitSearch));
        }
        opened->showRecommendations(datasetId, row);
        opened->setListEditFlags(0);
        opened->setEditAvailable(false);
        break;
    case 4:
    case 5:
    case 7:
    case 11: {
        opened->showChildList(datasetId, row);
        // An editable row of action 4 gives 4 | 3 = 7; other rows handled here give 4.
        opened->setListEditFlags(4 | (action == 4 && source->isRowEditable(row) ? 3 : 0));
        AssetResID asset;
        if (m_dataSource != nullptr) {
            m_dataSource->getRowAsset(listIdOf(source), row, asset);
        }
        if (!isStreamedPlaylist(asset)) {
            opened->updateEditAvailability();
        }
        if (action == 5) {
            opened->showAlbumOrderButton(true);
        } else if (action == 4) {
            opened->toggleSort(43);
            opened->showPlaylistOrderButton(true);
            UIMessage query(kUIMsgQueryListSortOrder);
            // The id comes from the opened pane, so showChildList above must have run first.
            query.set(UIKey::kDataSetId, listIdOf(opened));
            sendMessage(query);
            opened->setAddButtonVisible(true);
        }
        break;
    }
    case 8:
        invalidatePanes();
        break;
    case 10:
        opened->showRecommendations(listIdOf(source), row);
        opened->setListEditFlags(0);
        opened->setEditAvailable(false);
        break;
    case 14: {
        const uint32_t type = streamingGroupListType(source->rowItemType(row));
        // The group's list is built on demand from the search text; without a data source the id
        // is 0.
        const int list = m_dataSource != nullptr ? m_dataSource->createListByText(m_searchText, type) : 0;
        opened->setList(list);
        opened->setListEditFlags(0);
        opened->setEditAvailable(false);
        opened->setAddButtonVisible(false);
        break;
    }
    case kKindSearchHistory:
        opened->setListEditFlags(0);
        opened->setEditAvailable(false);
        opened->setAddButtonVisible(false);
        break;
    default:
        break;
    }
    // A tap made by hardware has no finger to choose the next row, so the first one is selected;
    // detail panes are left out.
    if (boolParam(tap, UIKey::kSetByHardware, false)) {
        UIMediaPane* current = pane(currentPaneIndex());
        if (current != nullptr && !isDetailKind(current->kind())) {
            current->selectRowIndex(0);
        }
    }
    updatePaneHeader();
}

// Does for the current pane what a finger does on a row: builds the same tap message and marks it
// as set by hardware. On a detail pane there is nothing further to open, so the browser is asked
// to close.
void UIMediaBrowser::openCurrentSelection()
{
    UIMediaPane* current = pane(currentPaneIndex());
    if (current == nullptr) {
        return;
    }
    if (isDetailKind(current->kind())) {
        sendMessage(UIMessage(kUIMsgCloseBrowser));
        return;
    }
    int index = 0;
    // Repeats the queue check of handleMessage, because handleRowTapped is called directly here.
    if (!current->getFirstSelectedRow(index) || !m_queuedTaps.empty()) {
        return;
    }
    const int row = current->firstSelectedRowId();
    UIMessage tap(kUIMsgBrowserRowTapped);
    tap.set(UIKey::kSerial, current->getSerial());
    tap.set(UIKey::kSelectedRowId, row);
    tap.set(UIKey::kDataSetId, listIdOf(current));
    tap.set(UIKey::kFolder, current->isFolderRow(row));
    tap.set(UIKey::kSetByHardware, true);
    handleRowTapped(tap);
}

// Requests the next part of a streamed list when a row without content is reached. The list's type
// selects the request, and the list id goes with it.
void UIMediaBrowser::handleRowNeedsContent(const UIMessage& message)
{
    const int list = intParam(message, UIKey::kDataSetId, 0);
    const int rowNum = intParam(message, UIKey::kTableRowNumber, 0);
    uint32_t type = 0;
    IStreamingRequests* client = streamingRequests();
    // Row 0 and rows past kMaxPagedRow request nothing, nor does a list whose type is not known.
    if (m_dataSource == nullptr || client == nullptr || rowNum <= 0 || rowNum > kMaxPagedRow
        || !m_dataSource->getListType(list, type)) {
        return;
    }
    const String page = String::format("%d", intParam(message, UIKey::kBrowserPage, 0));
    switch (type) {
    case 22:
        // Playlists continue from a row number, whereas likes and own tracks continue from a page
        // number.
        client->queueRequest(kRequestUserPlaylists, String::format("%d", rowNum), String(), list);
        break;
    case 24:
        client->queueRequest(kRequestLikedTracks, page, String(), list);
        break;
    case 25:
        client->queueRequest(kRequestOwnTracks, page, String(), list);
        break;
    case 28: {
        AssetResID track;
        String next;
        // The next page is found through the track of the row before this one, so paging stops
        // with a log entry if that track is not known.
        if (!client->rowTrack(list, intParam(message, UIKey::kSelectedRowId, 0) - 1, track)
            || !client->trackNextPage(track, next)) {
            zo::logger::Logger::instance().logf("Browser: no streamed track before row %d of list %d to page from\n",
                intParam(message, UIKey::kSelectedRowId, 0), list);
            return;
        }
        client->queueRequest(kRequestStreamNextPage, next, String(), list);
        break;
    }
    case 23:
    case 27: {
        const int index = paneIndexOfSerial(intParam(message, UIKey::kSerial, 0));
        // These lists depend on what is in focus in the pane to their left, so a pane with no left
        // neighbour cannot page.
        const UIMediaPane* left = pane(index - 1);
        if (index <= 0 || left == nullptr) {
            return;
        }
        String text;
        // Type 23 is continued by the id of that asset and type 27 by its title; if the text
        // cannot be obtained, no request is queued.
        if (type == 23) {
            if (client->trackIdText(left->focusAsset(), text)) {
                client->queueRequest(kRequestPlaylistTracks, String::format("%d", rowNum), text, list);
            }
        } else if (client->trackTitle(left->focusAsset(), text)) {
            client->queueRequest(kRequestCategoryTracks, page, text, list);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace zo::kesk
