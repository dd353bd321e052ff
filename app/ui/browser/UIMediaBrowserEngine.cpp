/*
 * Routes messages from the engine to the browser's panes, mode bar, preferences panel and status
 * text, and carries out the controllers' scroll, back and load steps. Preference messages are
 * taken out first, then a switch handles the types the browser acts on, and the rest go to the
 * panes. Panes are walked from left to right, and several loops rely on that order because a
 * pane's list can depend on the row selected to its left. Typed text is kept in m_searchText for a
 * later list edit result, and m_stepBackPending carries a step back from a scroll message to the
 * message that ends browsing.
 */
#include <cmath>
#include <cstdio>

#include "BrowserViewHelpers.h"
#include "IStreamingRequests.h"
#include "UIMediaBrowser.h"
#include "UIMediaModeBar.h"
#include "UIMediaPane.h"
#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/prefs/UIPreferences.h"
#include "core/net/NetworkStatus.h"
#include "core/online/SoundCloudRequestKinds.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITextLabel.h"

// The engine's reports the deck frame passes on to the browser, and the
// hardware controllers' browsing (back, scroll, load, release).

namespace zo::kesk {

using namespace browser_view;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// The status line is one fixed-size text (bytes, with the terminator).
constexpr std::size_t kStatusTextBytes = 256;

// The preference group: the preferences panel's engine messages.
bool isPreferenceMessage(uint32_t type)
{
    // A type listed here goes to the preferences panel and to no pane, because handleEngineMessage
    // returns straight after. A type missing here falls through to the browser's own switch, and
    // its default case sends it to the panes. Types that the panel and the browser both need, such
    // as kUIMsgMixcloudLoginState, stay out of this list and are passed on from their own case.
    switch (type) {
    case kUIMsgTouchDisplay:
    case kUIMsgBeatQuantize:
    case kUIMsgShowNotifications:
    case kUIMsgLoadBlockState:
    case kUIMsgCruiseState:
    case kUIMsgDefaultLoopSize:
    case kUIMsgDefaultZoom:
    case kUIMsgTempoDetectionRange:
    case kUIMsgFreezeOnLoad:
    case kUIMsgSlicerQuantized:
    case kUIMsgHotCueCount:
    case kUIMsgExtMixerMode:
    case kUIMsgDiskSpace:
    case kUIMsgPreference171:
    case kUIMsgVersionText:
    case kUIMsgCloudSyncAvailable:
    case kUIMsgWarningState:
    case kUIMsgDriftControlOnHardware:
    case kUIMsgTempoRangeOption:
    case kUIMsgSharpCrossfade:
    case kUIMsgHardwareCrossfader:
    case kUIMsgDriftModeAvailable:
    case kUIMsgShowFeaturesPage:
    case kUIMsgShowMixcloudPage:
    case kUIMsgShowSoundCloudPage:
    case kUIMsgSlicerState:
    case kUIMsgMixcloudUserInfo:
    case kUIMsgRecordMixMetadata:
    case kUIMsgSoundCloudLoginState:
    case kUIMsgSoundCloudUserInfo:
        return true;
    default:
        return false;
    }
}

} // namespace

void UIMediaBrowser::handleEngineMessage(const UIMessage& message)
{
    const uint32_t type = message.getType();
    if (isPreferenceMessage(type)) {
        // Both flags must be present and true, since each defaults to false. An ordinary login or
        // preference message therefore leaves the mode alone.
        if (boolParam(message, UIKey::kEnable, false) && boolParam(message, UIKey::kSoundCloudFirstLogin, false)) {
            // The flag is up just while the two mode calls run, so a later change of mode does not
            // find it set.
            m_selectStreamOnRestore = true;
            setMode(UIMediaModeBar::kModeStreaming, true, false);
            setBarMode(UIMediaModeBar::kModeStreaming);
            m_selectStreamOnRestore = false;
        }
        if (m_preferences != nullptr) {
            m_preferences->handleEngineMessage(message);
        }
        return;
    }
    switch (type) {
    // Panes get the message up to and including the first detail pane, and those right of it do
    // not. The header is updated afterwards, once the panes have taken the new details.
    case kUIMsgTrackInfo:
        for (UIMediaPane* p : m_panes) {
            p->handleEngineMessage(message);
            if (isDetailKind(p->kind())) {
                break;
            }
        }
        updatePaneHeader();
        return;
    case kUIMsgOpenInMenuDismissed:
        for (UIMediaPane* p : m_panes) {
            if (p->kind() == kKindRecordingDetail) {
                p->setOpenInButtonActive(false);
                break;
            }
        }
        return;
    // The text is kept whatever its type, because handleListEditResult later uses it as the name
    // of a new or renamed list or recording. The text result therefore has to be handled before
    // the edit result. A search is started for kTextTypeSearch alone.
    case kUIMsgTextEntryResult: {
        String text;
        readParam(message, UIKey::kText, text);
        m_searchText = text;
        if (intParam(message, UIKey::kTextType, 0) == kTextTypeSearch) {
            setSearchText(text);
        }
        return;
    }
    case kUIMsgStreamListUpdated:
    case kUIMsgQueryListFlag: {
        const bool enable = boolParam(message, UIKey::kEnable, true);
        // Starts at 1 because each step looks at the pane to the left: a pane of kind 2 is
        // affected only when a pane of kind 4 stands directly before it.
        for (int i = 1; i < paneCount(); ++i) {
            if (pane(i)->kind() == 2 && pane(i - 1)->kind() == 4) {
                pane(i)->setEditAvailable(enable);
            }
        }
        return;
    }
    case kUIMsgDataSetCount: {
        const int list = intParam(message, UIKey::kDataSetId, 0);
        // No break here, as several panes may show the same list and each needs the new count.
        for (UIMediaPane* p : m_panes) {
            if (listIdOf(p) == list) {
                p->handleMessage(message);
            }
        }
        return;
    }
    case kUIMsgRecordingsExist: {
        bool recordings = false;
        // A message without the parameter is dropped instead of being read as false, which would
        // hide the button and could leave the mode.
        if (!readParam(message, UIKey::kRecordings, recordings)) {
            return;
        }
        // Recordings mode is left for the library before its button goes away, so the bar does not
        // stay on a mode that can no longer be chosen.
        if (!recordings && currentMode() == UIMediaModeBar::kModeRecordings) {
            setMode(UIMediaModeBar::kModeLibrary, false, false);
            setBarMode(UIMediaModeBar::kModeLibrary);
        }
        if (m_modeBar != nullptr) {
            m_modeBar->setButtonShown(UIMediaModeBar::kModeRecordings, recordings);
        }
        return;
    }
    case kUIMsgAnalysisProgress:
        showAnalysisProgress(message);
        return;
    case kUIMsgShowMissingTracksState:
        if (!boolParam(message, UIKey::kTemporary, false)) {
            if (m_preferences != nullptr) {
                m_preferences->handleEngineMessage(message);
            }
            m_restoreStopsAtGroup = true;
        }
        return;
    case kUIMsgListState: {
        const int row = intParam(message, UIKey::kSelectedRowId, 0);
        // Panes before the one with the matching selected row are laid out again with false. At
        // the match, the pane to its right gets the message's flag if its kind is 1 to 3, and the
        // walk ends. With the match in pane 1, pane 0 gets false, pane 2 gets the flag and pane 1
        // itself is untouched. Without a match, every pane gets false.
        for (int i = 0; i < paneCount(); ++i) {
            UIMediaPane* p = pane(i);
            if (p->selectedRowId() != row) {
                p->relayoutNow(false);
                continue;
            }
            UIMediaPane* next = pane(i + 1);
            if (next != nullptr && next->kind() >= 1 && next->kind() <= 3) {
                next->relayoutNow(boolParam(message, UIKey::kEnable, false));
            }
            break;
        }
        return;
    }
    case kUIMsgListEditResult:
        handleListEditResult(message);
        return;
    case kUIMsgDebugDrawTimes:
        zo::logger::Logger::instance().logf(
            "      MediaBrowser draw time %.1fms\n", static_cast<double>(takeDrawTime()) * 1000.0);
        for (UIMediaPane* p : m_panes) {
            p->handleEngineMessage(message);
        }
        return;
    case kUIMsgBrowserBack:
        if (boolParam(message, UIKey::kPreviousPane, false)) {
            goBack();
        } else {
            openCurrentSelection();
        }
        return;
    case kUIMsgBrowserScroll:
        scrollByHardware(message);
        return;
    case kUIMsgBrowserLoadToDeck: {
        const UIMediaPane* current = pane(currentPaneIndex());
        // The load request names the pane's focus asset, not its selected row, so whatever moves
        // the selection must also keep the focus asset up to date for this to load the right
        // track.
        if (current != nullptr && isTrackKind(current->kind())) {
            UIMessage load(kUIMsgLoadSelectedTrack);
            load.set(UIKey::kDeckScreenPosition, intParam(message, UIKey::kDeckScreenPosition, 0));
            load.set(UIKey::kResourceId, current->focusAsset().resid);
            load.set(UIKey::kResourceType, current->focusAsset().restype);
            sendMessage(load);
        }
        return;
    }
    case kUIMsgLoadBlocked:
        for (UIMediaPane* p : m_panes) {
            if (p->kind() == kKindTrackDetail) {
                p->handleEngineMessage(message);
            }
        }
        return;
    case kUIMsgBrowseEnd:
        // Finishes a step back that scrollByHardware left open: the row reached by scrolling is
        // opened now, not at each step on the way. Clearing the flag first means that a second end
        // message opens nothing.
        if (!boolParam(message, UIKey::kEnable, false) && m_stepBackPending) {
            m_stepBackPending = false;
            openCurrentSelection();
        }
        return;
    case kUIMsgPlaylistsChanged:
        for (UIMediaPane* p : m_panes) {
            if (p->kind() == 4) {
                p->updateEditAvailability();
            }
        }
        return;
    case kUIMsgPlaylistsExist: {
        const bool enable = boolParam(message, UIKey::kEnable, false);
        if (m_modeBar != nullptr) {
            m_modeBar->setButtonShown(UIMediaModeBar::kModePlaylists, enable);
            if (!enable && currentMode() == UIMediaModeBar::kModePlaylists) {
                setMode(UIMediaModeBar::kModeLibrary, false, false);
                setBarMode(UIMediaModeBar::kModeLibrary);
            }
        }
        return;
    }
    case kUIMsgRestoreTextures:
        for (UIMediaPane* p : m_panes) {
            p->restoreTexturesRecursive();
        }
        return;
    case kUIMsgMixcloudLoginState: {
        const bool enable = boolParam(message, UIKey::kEnable, false);
        // Logging in also marks uploads as idle, and logging out clears both. Both flags must be
        // set before updateAllFocusButtons, which reads them.
        m_uploadLoggedIn = enable;
        m_uploadIdle = enable;
        updateAllFocusButtons();
        if (m_preferences != nullptr) {
            m_preferences->handleEngineMessage(message);
        }
        return;
    }
    case kUIMsgReachabilityChanged:
        handleReachabilityChanged();
        return;
    case kUIMsgRecordingStored:
        for (UIMediaPane* p : m_panes) {
            if (p->kind() == 10 && p->hasContent()) {
                // The release comes before showList because the id is read from the pane, which is
                // about to be given its list anew.
                if (m_dataSource != nullptr) {
                    m_dataSource->releaseList(listIdOf(p));
                }
                p->showList(15);
            }
        }
        return;
    case kUIMsgSessionPlaylistUpdated:
        m_reloadHistoryList = true;
        return;
    case kUIMsgSearchHistoryItem: {
        String text;
        readParam(message, UIKey::kText, text);
        addSearchHistory(text);
        m_refreshHistoryPane = true;
        return;
    }
    default:
        for (UIMediaPane* p : m_panes) {
            p->handleEngineMessage(message);
        }
        return;
    }
}

// An empty text is a valid result and clears the status line: it is sent when complete equals
// total, or when analysis is paused on a slow device. With complete 3 of total 10 and a track
// name, a device that is not a phone shows "Analyzing 3 of 10 - " and the name. Text that is too
// long is cut by snprintf to 255 bytes.
void UIMediaBrowser::showAnalysisProgress(const UIMessage& message)
{
    const int complete = intParam(message, UIKey::kComplete, 0);
    const int total = intParam(message, UIKey::kTotal, 0);
    String track;
    readParam(message, UIKey::kTrackName, track);
    // The track name is only ever an argument, never the format.
    char text[kStatusTextBytes] = "";
    // kEnable false means analysis is paused; a message without it counts as running. The battery
    // level named is 10% when plugged in and 20% otherwise.
    if (!boolParam(message, UIKey::kEnable, true)) {
        if (!::isSlowDevice()) {
            std::snprintf(text, sizeof text, "Analysis will resume when your battery reaches %s",
                boolParam(message, UIKey::kPluggedIn, false) ? "10%" : "20%");
        }
    } else if (complete != total) {
        if (isPhone()) {
            std::snprintf(text, sizeof text, "Trk %d of %d - \n%s\n", complete, total, track.c_str());
        } else if (track.isEmpty()) {
            std::snprintf(text, sizeof text, "Analyzing %d of %d Tracks\n", complete, total);
        } else {
            std::snprintf(text, sizeof text, "Analyzing %d of %d - %s\n", complete, total, track.c_str());
        }
    }
    // Without a label of its own, the browser sends a copy of the message with the text added, so
    // the receiver still has the original counts and flags.
    if (m_statusLabel != nullptr) {
        m_statusLabel->setText(text);
        return;
    }
    UIMessage copy(message);
    copy.set(UIKey::kText, text);
    sendMessage(copy);
}

void UIMediaBrowser::scrollByHardware(const UIMessage& message)
{
    int c = currentPaneIndex();
    const bool previous = boolParam(message, UIKey::kPreviousPane, false);
    // A step back needs a pane to the left and none already pending. While one is pending, further
    // messages with kPreviousPane scroll the pane already reached and do not move another pane
    // left.
    const bool stepBack = previous && c >= 1 && !m_stepBackPending;
    if (stepBack) {
        // On a phone, and elsewhere when leaving a track detail pane, opening the selection waits
        // for kUIMsgBrowseEnd. In the other cases it happens at the end of this call. The index c
        // still means the pane being left until it is lowered below, so retirePanes starts at that
        // pane.
        if (isPhone()) {
            setCurrentPane(c - 1);
            m_stepBackPending = true;
            retirePanes(c, true);
        } else {
            m_stepBackPending = pane(c)->kind() == kKindTrackDetail;
            setCurrentPane(c - 1);
        }
        c -= 1;
    }
    UIMediaPane* current = pane(c);
    if (current == nullptr) {
        return;
    }
    const int rows = current->rowCount();
    int selected = 0;
    const bool hasSelection = current->getFirstSelectedRow(selected);
    // Any step from the controller, however large, lands on a row: the upper
    // bound first, so that an empty list clamps to nothing.
    long long target = hasSelection ? static_cast<long long>(selected) + intParam(message, UIKey::kIntValue, 0) : 0;
    // With 10 rows and row 7 selected, a step of 5 gives 12 and lands on row 9, and a step of -9
    // gives -2 and lands on row 0. The sum is made in long long so that a huge step cannot
    // overflow an int. Without a selection the target is row 0, whatever the step.
    target = std::min<long long>(target, static_cast<long long>(rows) - 1);
    target = std::max<long long>(target, 0);
    if (isPhone()) {
        current->setFocusPanelOpen(false, false);
    }
    const int kind = current->kind();
    const bool detail = kind == 8 || kind == 9 || kind == 10;
    // An empty list has no row to select, but a step back that is not pending must still open the
    // selection as usual.
    if (rows <= 0) {
        if (stepBack && !m_stepBackPending) {
            openCurrentSelection();
        }
        return;
    }
    current->selectRowIndex(static_cast<int>(target));
    const float visible = current->visibleRowCount().first;
    // Half the visible rows go above the target, which puts it near the middle: with 9 visible
    // rows half is 4, so row 20 scrolls to row 16, while row 3 scrolls to the top. The checks come
    // before the cast because converting a NaN or infinite float to an integer is undefined.
    const long long half = std::isfinite(visible) && visible > 0.5f ? static_cast<long long>(visible - 0.5f) / 2 : 0;
    current->scrollToRow(target > half ? static_cast<float>(target - half) : 0.0f, 0.0f, true);
    // For these kinds the focus asset follows the selection at each step, and the details of the
    // new row are requested at once. Without a data source the focus asset becomes a default
    // AssetResID.
    if (detail) {
        const int row = current->firstSelectedRowId();
        AssetResID asset;
        if (m_dataSource != nullptr) {
            m_dataSource->getRowAsset(listIdOf(current), row, asset);
        }
        current->setFocusAsset(asset);
        UIMessage info(kUIMsgShowTrackInfo);
        info.set(UIKey::kDataSetId, listIdOf(current));
        info.set(UIKey::kSelectedRowId, row);
        info.set(UIKey::kRecommended, true);
        sendMessage(info);
        UIMediaPane* next = pane(c + 1);
        if (kind == 10 && next != nullptr && next->kind() == kKindRecordingDetail) {
            next->showRecommendations(listIdOf(current), row);
        }
    }
    // Has to come after the selection and focus asset are set, since it opens the row just
    // reached.
    if (stepBack && !m_stepBackPending) {
        openCurrentSelection();
    }
}

// The new name is not in this message: it is m_searchText, stored by the preceding
// kUIMsgTextEntryResult. The message supplies the kind of edit and the ids it applies to.
void UIMediaBrowser::handleListEditResult(const UIMessage& message)
{
    switch (intParam(message, UIKey::kTextType, 0)) {
    case kTextTypeNewList: {
        UIMessage create(kUIMsgCreateList);
        create.set(UIKey::kText, m_searchText);
        create.set(UIKey::kEnable, boolParam(message, UIKey::kFolder, false));
        int parent = 0;
        // With a parent playlist, the request carries its id and data set. Without one it carries
        // kOriginalIndex as the tag, or -1 when that is absent.
        if (readParam(message, UIKey::kParentPlaylistId, parent)) {
            create.set(UIKey::kParentPlaylistId, parent);
            create.set(UIKey::kDataSetId, intParam(message, UIKey::kDataSetId, 0));
        } else {
            create.set(UIKey::kTag, intParam(message, UIKey::kOriginalIndex, -1));
        }
        sendMessage(create);
        // Left to right matters for nested groups: a pane's row is selected again before the next
        // pane uses it to show its child list. The selection is read before the list is replaced
        // and put back afterwards. The first pane of kind 4 without content ends the walk.
        for (int i = 0; i < paneCount(); ++i) {
            UIMediaPane* p = pane(i);
            if (p->kind() != 4) {
                continue;
            }
            if (!p->hasContent()) {
                break;
            }
            const int selected = p->selectedRowId();
            UIMediaPane* left = pane(i - 1);
            if (left != nullptr && left->kind() == 4) {
                p->showChildList(listIdOf(left), left->selectedRowId());
            } else {
                p->showList(8);
            }
            p->selectRow(selected);
        }
        // Just the first pane at level 4 is looked at; the loop ends there whether or not its kind
        // calls for a reset.
        for (UIMediaPane* p : m_panes) {
            if (p->level() == 4) {
                if (p->kind() == 1 || p->kind() == 2) {
                    p->resetEditState();
                }
                break;
            }
        }
        return;
    }
    case kTextTypeRenameRecording: {
        UIMediaPane* first = pane(0);
        if (first == nullptr) {
            return;
        }
        // The row is remembered across the reload so that the same position is selected again. The
        // list id for the info request is read anew after showList, as the pane's list may have
        // changed.
        const int row = first->selectedRowId();
        UIMessage rename(kUIMsgRenameRecording);
        rename.set(UIKey::kResourceId, intParam(message, UIKey::kResourceId, 0));
        rename.set(UIKey::kResourceType, intParam(message, UIKey::kResourceType, 0));
        rename.set(UIKey::kText, m_searchText);
        sendMessage(rename);
        if (m_dataSource != nullptr) {
            m_dataSource->releaseList(listIdOf(first));
        }
        first->showList(15);
        first->selectRow(row);
        UIMessage info(kUIMsgShowTrackInfo);
        info.set(UIKey::kDataSetId, listIdOf(first));
        info.set(UIKey::kSelectedRowId, row);
        sendMessage(info);
        return;
    }
    case kTextTypeRenameList: {
        UIMediaPane* group = nullptr;
        for (UIMediaPane* p : m_panes) {
            if (p->kind() == 4 && p->isCurrent()) {
                group = p;
                break;
            }
        }
        // Without a current pane of kind 4 there is no list to name in the request, so no rename
        // is sent and the panes are just reloaded.
        if (group == nullptr) {
            reloadTrackPanes();
            return;
        }
        UIMessage rename(kUIMsgRenameItem);
        rename.set(UIKey::kText, m_searchText);
        rename.set(UIKey::kDataSetId, listIdOf(group));
        rename.set(UIKey::kResourceId, intParam(message, UIKey::kResourceId, 0));
        rename.set(UIKey::kResourceType, intParam(message, UIKey::kResourceType, 0));
        sendMessage(rename);
        reloadTrackPanes();
        group->resetEditState();
        return;
    }
    default:
        return;
    }
}

// The buttons are enabled only while uploads are idle and the network is reachable. The login
// state is passed separately as 1 or 0, so a pane can tell being logged out from being busy or
// offline.
void UIMediaBrowser::updateAllFocusButtons()
{
    const bool enabled = m_uploadIdle && NetworkStatus::isReachable();
    for (UIMediaPane* p : m_panes) {
        p->updateFocusButtons(m_uploadLoggedIn ? 1 : 0, enabled);
    }
}

// The network state is asked for here and not taken from the message, so the preferences panel is
// handed a newly made one. Buttons, streaming state and panes are updated in both directions,
// while requests and reloads of streaming content wait for the network to be back.
void UIMediaBrowser::handleReachabilityChanged()
{
    updateAllFocusButtons();
    if (m_preferences != nullptr) {
        m_preferences->handleEngineMessage(UIMessage(kUIMsgReachabilityChanged));
    }
    const bool reachable = NetworkStatus::isReachable();
    const int mode = currentMode();
    if (mode == UIMediaModeBar::kModeStreaming) {
        setStreamingUnavailable(!reachable);
    }
    for (UIMediaPane* p : m_panes) {
        const int restype = p->focusAsset().restype;
        if (p->kind() == kKindTrackDetail && (restype == 22 || restype == 11)) {
            p->refreshFocusState(reachable ? 0 : 4);
        } else if (p->kind() == 3) {
            p->reloadKeepingScroll();
        }
    }
    refreshDetailPanes();
    if (reachable && zo::vekit::FeatureToggle(kFeatureSoundcloud)) {
        if (IStreamingRequests* client = streamingRequests()) {
            client->queueRequest(kRequestSignedInUser, String(), String(), 0);
        }
        // An active search is run again in preference to setting the streaming mode again; at most
        // one of the two happens.
        if (m_searchActive) {
            setSearchText(m_searchText);
        } else if (mode == UIMediaModeBar::kModeStreaming) {
            setMode(UIMediaModeBar::kModeStreaming, true, true);
        }
    }
}

// Reloads the lists after a change and puts scroll and selection back. It works left to right
// because a child list is looked up by the row selected in the pane before it, which must already
// be current. The first pane without content ends the walk.
void UIMediaBrowser::reloadTrackPanes()
{
    for (int i = 0; i < paneCount(); ++i) {
        UIMediaPane* p = pane(i);
        if (!p->hasContent()) {
            break;
        }
        const int kind = p->kind();
        if (kind != 1 && kind != 2 && kind != 4 && kind != 13) {
            continue;
        }
        // Scroll, focus asset and selected index are all read before the reload replaces the list
        // they belong to. The index is a position, not a row id: if the row at index 2 is removed,
        // index 2 then selects the row that followed it.
        const float scroll = p->getScrollRow();
        const AssetResID asset = p->focusAsset();
        int selectedIndex = 0;
        const bool selected = p->getFirstSelectedRow(selectedIndex);
        UIMediaPane* left = pane(i - 1);
        if (left != nullptr && left->kind() == 4 && left->selectedRowId() < 0) {
            // The playlist it showed is gone (deleted): it waits, empty, for
            // the next one chosen, and nothing right of it stays.
            p->setHasContent(false);
            p->invalidateCache();
            retirePanes(i + 1, true);
            break;
        }
        if (left != nullptr && left->kind() == 4) {
            p->showChildListKeepingScroll(listIdOf(left), left->selectedRowId());
            if (m_dataSource != nullptr) {
                // The qualified name calls the base class's releaseList directly, bypassing any
                // override, unlike the plain releaseList calls elsewhere here. Dropping the
                // qualifier could change which function runs.
                m_dataSource->IUITableDataSource::releaseList(listIdOf(left));
            }
        } else if (kind == 13) {
            // Panes of kind 1 or 2 that do not stand right of a kind 4 pane match neither branch
            // and keep the list they have.
            p->showListKeepingScroll(20);
        } else if (kind == 4) {
            p->showListKeepingScroll(8);
        }
        if (kind == 4 || kind == 13) {
            p->updateEditAvailability();
        } else {
            p->setSortOrder(43);
            const int key = m_dataSource != nullptr ? m_dataSource->getSortMode(listIdOf(p)) : 0;
            if (p->getSortKey() != key) {
                p->setSortKey(key);
            }
            p->syncSortButtons();
        }
        p->scrollToRow(scroll, 0.0f, true);
        if (asset.isNull()) {
            if (selected) {
                p->selectRowIndex(selectedIndex);
                // The pane's title and selected row are those of the row it
                // now selects (none when the list got shorter than the
                // index): the list right of it and the header follow that
                // row, not one the change removed.
                p->selectRow(p->firstSelectedRowId());
            }
        } else if (selectAssetRow(i, asset) == -1 && (kind == 1 || kind == 2 || kind == 13)) {
            // A result of -1 is taken to mean that the focus asset is no longer in the list, so
            // the detail pane beside it may have to move to another track.
            followListInDetail(i, asset);
        }
    }
    updatePaneHeader();
}

// Does nothing unless the pane to the right is a track detail that is not parked and still shows
// the lost track; one already showing another track is left alone.
void UIMediaBrowser::followListInDetail(int listPane, const AssetResID& gone)
{
    // The detail pane beside a track list shows a track of that list: when
    // its track has left the list (a queue row deleted, the queue emptied),
    // it shows the list's first track, as the list's opening does, or goes.
    UIMediaPane* list = pane(listPane);
    UIMediaPane* detail = pane(listPane + 1);
    if (list == nullptr || detail == nullptr || detail->kind() != kKindTrackDetail || detail->level() >= kParked
        || !(detail->focusAsset() == gone)) {
        return;
    }
    const int row = list->firstRowId();
    AssetResID first;
    // The tests run in this order so that getRowAsset is called only with a real row and an
    // existing data source. If any fails, there is no track to show and the detail pane is
    // retired.
    if (row == -1 || m_dataSource == nullptr || !m_dataSource->getRowAsset(listIdOf(list), row, first)) {
        retirePanes(listPane + 1, true);
        return;
    }
    list->selectRow(row);
    list->setFocusAsset(first);
    // The list's focus asset, m_detailAsset and the detail pane must name the same track before
    // the info request and refreshDetailPanes, which builds the suggestions from the pane's focus
    // asset.
    m_detailAsset = first;
    detail->setFocusAsset(first);
    detail->setParentRow(listIdOf(list), row);
    UIMessage info(kUIMsgShowTrackInfo);
    info.set(UIKey::kDataSetId, listIdOf(list));
    info.set(UIKey::kSelectedRowId, row);
    sendMessage(info);
    refreshDetailPanes(); // its suggestions, for the track it now shows
}

void UIMediaBrowser::refreshDetailPanes()
{
    for (UIMediaPane* p : m_panes) {
        // The walk ends at the first parked pane, so panes further right keep their old lists.
        if (p->level() >= kParked) {
            break;
        }
        if (!isDetailKind(p->kind()) || p->focusAsset().isNull() || m_dataSource == nullptr) {
            continue;
        }
        // The old list is released while the pane still holds its id; resetList then replaces that
        // id. A new list of 0 is still set, but the pane is not marked as loaded.
        m_dataSource->releaseList(listIdOf(p));
        const int list = m_dataSource->createRecommendList(p->focusAsset());
        p->resetList(list);
        p->setListEditFlags(0);
        if (list != 0) {
            p->markDetailLoaded();
        }
    }
}

// Changes the idle state alone and leaves the login flag as it was. Passing true does not by
// itself enable the buttons, since updateAllFocusButtons also requires the network.
void UIMediaBrowser::setUploadAvailable(bool idle)
{
    m_uploadIdle = idle;
    updateAllFocusButtons();
}

} // namespace zo::kesk
