/*
 * Keeps one saved chain of panes per browser mode and turns it back into live panes. Saving walks
 * m_panes from the left and copies ids, assets and scroll rows into the stack of currentMode().
 * Restoring walks that stack in the same order, because a pane takes its parent row from the one
 * just restored on its left. Rows are mostly found again by asset through selectAssetRow(), since
 * a saved row id may no longer fit. Some kinds get a new list instead of the saved one, and some
 * cases end the chain early and retire what follows.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "BrowserViewHelpers.h"
#include "IStreamingAccount.h"
#include "UIMediaBrowser.h"
#include "UIMediaModeBar.h"
#include "UIMediaPane.h"
#include "UIMediaPaneStack.h"
#include "app/ui/browser/AssetDataSource.h"
#include "core/net/NetworkStatus.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITable.h"

// The per-mode memory of the pane chain: leaving a mode saves the panes the
// user drilled into; coming back rebuilds them with their lists, selections,
// sort buttons and scroll rows.

namespace zo::kesk {

using namespace browser_view;

namespace {

constexpr double kStreamingChainMaxAge = 180.0; // seconds before a streamed list is fetched fresh

bool isTrackListKind(int kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 13;
}

} // namespace

void UIMediaBrowser::saveModePanes()
{
    // The panes are filed under the mode current at this moment, so a call after the switch would
    // store them under the wrong mode.
    const int mode = currentMode();
    // With the unavailable image up, saving would clear the streaming chain stored earlier;
    // returning keeps it for a later restore.
    if (mode == UIMediaModeBar::kModeStreaming && m_streamingUnavailableImage != nullptr
        && !m_streamingUnavailableImage->isHidden()) {
        return;
    }
    UIMediaPaneStack* stack = nullptr;
    for (std::size_t i = 0; i < m_modeStacks.size(); ++i) {
        if (m_modeStacks[i]->mode == mode) {
            stack = m_modeStacks[i];
            break;
        }
    }
    if (stack == nullptr) {
        stack = zo::vekit::addOwned(m_modeStacks, std::make_unique<UIMediaPaneStack>());
        stack->mode = mode;
    }
    // A mode keeps one stack, which is reused, so the records of the former visit go before new
    // ones are added.
    stack->panes.clear();
    stack->savedAt = zo::vekit::currentTime();
    for (UIMediaPane* p : m_panes) {
        // The chain ends at the first pane without content, so a record's index in the stack is
        // also its pane's place in the chain.
        if (!p->hasContent()) {
            break;
        }
        auto* info = zo::vekit::addOwned(stack->panes, std::make_unique<UIMediaPaneInfo>());
        info->kind = p->kind();
        info->level = p->level();
        info->listId = listIdOf(p);
        info->selectedRowId = p->selectedRowId();
        // 0 stands for no active sort button, and restoring then falls back on the ids of the
        // shown buttons collected below.
        info->sortButtonId = isTrackListKind(p->kind()) ? UIMediaPane::activeButtonId(p->sortButtons()) : 0;
        if (isTrackListKind(p->kind())) {
            for (const zo::vekit::UIButton* button : p->sortButtons()) {
                if (!button->isHidden()) {
                    info->shownSortButtonIds.push_back(button->getId());
                }
            }
        }
        // A detail pane is about one asset and saves its focus; the other kinds save the asset of
        // their selected row.
        info->asset = isDetailKind(p->kind()) ? p->focusAsset() : p->selectedAsset();
        info->scrollRow = p->getScrollRow();
    }
}

// Selects the first row that holds the asset, even if the list has it several times. A miss is
// also passed to selectRow() and returned as -1, which the restore of kind 4 tests for.
int UIMediaBrowser::selectAssetRow(int paneIndex, const AssetResID& asset)
{
    UIMediaPane* p = pane(paneIndex);
    if (p == nullptr) {
        return -1;
    }
    int row = -1;
    std::vector<int32_t> rows;
    if (m_dataSource != nullptr && m_dataSource->findRowsOfAsset(listIdOf(p), asset, rows) && !rows.empty()) {
        row = rows.front();
    }
    p->selectRow(row);
    return row;
}

// After this restoreModePanes() finds no stack, not even by its fallback, and returns false until
// a mode is saved again.
void UIMediaBrowser::forgetModePanes()
{
    m_modeStacks.clear();
}

// Returns false only when there is no stack to use; true also covers a chain cut short and the
// offline case. The saved records are changed on the way: a row found anew replaces the old
// selectedRowId, so that later steps read the current one.
bool UIMediaBrowser::restoreModePanes(int mode, bool fallbackToFirst)
{
    UIMediaPaneStack* stack = nullptr;
    for (std::size_t i = 0; i < m_modeStacks.size(); ++i) {
        if (m_modeStacks[i]->mode == mode) {
            stack = m_modeStacks[i];
            break;
        }
    }
    // Stacks are appended as modes are first saved, so the fallback is the mode that was saved
    // first.
    if (stack == nullptr && fallbackToFirst && !m_modeStacks.empty()) {
        stack = m_modeStacks[0];
    }
    if (stack == nullptr) {
        return false;
    }
    // Offline, the live panes and the saved stack stay untouched, and the caller is told that the
    // mode has been dealt with.
    if (mode == UIMediaModeBar::kModeStreaming && !NetworkStatus::isReachable()) {
        setStreamingUnavailable(true);
        return true;
    }
    // Every pane starts as empty; the loop marks again those it fills.
    for (UIMediaPane* p : m_panes) {
        p->setHasContent(false);
        p->setCurrent(false);
    }
    int groupList = -1;
    int groupRow = -1;
    const bool tablet = !isPhone();
    const int modeNow = currentMode();
    std::size_t j = 0;
    for (; j < stack->panes.size(); ++j) {
        UIMediaPaneInfo& info = *stack->panes[j];
        const int previousKind = j > 0 ? stack->panes[j - 1]->kind : 0;
        // Asks for the pane that follows index j - 1; h is its index, and the pane left of it was
        // filled by the step before.
        const int h = ensurePane(static_cast<int>(j) - 1, info.kind);
        UIMediaPane* p = pane(h);
        UIMediaPane* left = pane(h - 1);
        p->resetList(info.listId);
        p->setHasContent(true);
        p->scrollToRow(info.scrollRow, 0.0f, true);
        if (previousKind == 4) {
            p->showPlaylistOrderButton(true);
        } else if (previousKind == 5) {
            p->showAlbumOrderButton(true);
        }
        if (left != nullptr) {
            // The left pane already has its restored selection here, so this links to its present
            // row and not to the saved one.
            p->setParentRow(listIdOf(left), left->selectedRowId());
        }
        if (isTrackListKind(info.kind)) {
            if (info.sortButtonId != 0) {
                p->activateSortButton(info.sortButtonId);
            } else {
                // Shown as they were: none active is not none shown.
                for (zo::vekit::UIButton* button : p->sortButtons()) {
                    const std::vector<int>& shown = info.shownSortButtonIds;
                    button->setHidden(std::find(shown.begin(), shown.end(), button->getId()) == shown.end());
                }
            }
            int editFlags = 4;
            // The step for kind 4 has written the row it found into the previous record, so the
            // editable test asks about the current row.
            if (previousKind == 4 && left != nullptr && left->isRowEditable(stack->panes[j - 1]->selectedRowId)) {
                editFlags = 7;
            }
            if (h >= 1 && (info.kind == 3 || previousKind == 4)) {
                p->reshowChildList();
            }
            // Kind 13 does not keep its saved list: that one is released and a new one shown, with
            // edit flags of its own.
            if (info.kind == 13) {
                if (m_dataSource != nullptr) {
                    m_dataSource->releaseList(info.listId);
                }
                p->showList(20);
                editFlags = 1;
            }
            p->setListEditFlags(editFlags);
            if (modeNow == UIMediaModeBar::kModeStreaming) {
                p->setEditAvailable(false);
            } else {
                p->updateEditAvailability();
            }
            // When the restore is to stop at a group, the track list is tied to the list and row
            // noted by the step for kind 4. If more panes were saved behind it, goBack() runs and
            // the loop ends; ++j keeps this pane out of the retiring below. With four saved panes
            // and the track list at j = 1, j becomes 2 and retirePanes() starts at 2.
            if (previousKind == 4 && m_restoreStopsAtGroup) {
                p->setParentRow(groupList, groupRow);
                p->reshowChildList();
                if (j + 1 < stack->panes.size()) {
                    goBack();
                    ++j;
                    break;
                }
            } else {
                p->setFocusAsset(info.asset);
                selectAssetRow(h, info.asset);
            }
            // The songs' sort key outlives the pane, so it is applied again here, and
            // m_songsListId is read last to match the list the pane now has.
            if (left != nullptr && left->kind() == kKindLocalCategories && m_songsSortKey != 0) {
                p->setSortOrder(m_songsSortKey);
                zo::vekit::UIMessage order(kUIMsgDataSetCount);
                order.set(UIKey::kIntValue, m_songsSortKey);
                p->handleMessage(order);
                m_songsListId = listIdOf(p);
            }
            // Scrolls a second time, as the steps since the first call may have changed the pane's
            // list or its order.
            p->scrollToRow(info.scrollRow, 0.0f, true);
        } else if (info.kind == 4) {
            // Below the streaming categories the saved list stays. Elsewhere it is shown anew: as
            // a child of the left pane's row if that pane has a list, otherwise from the top as
            // list type 8.
            if (previousKind != kKindStreamingCategories) {
                if (h == 0) {
                    p->showList(8);
                } else if (listIdOf(left) != 0) {
                    p->reshowChildList();
                } else {
                    p->showList(8);
                }
                p->setAddButtonVisible(true);
            }
            const int o = selectAssetRow(h, info.asset);
            if (o != -1) {
                p->setFocusAsset(info.asset);
            }
            p->setListEditFlags(5);
            p->updateEditAvailability();
            groupList = listIdOf(p);
            groupRow = o;
            // Stored back because the next step reads this record for its editable test.
            info.selectedRowId = o;
            // A row other than -1 and 0 that the pane does not report as its first selected one
            // ends the chain here: this pane is placed, the ones after it are retired.
            if (o != -1 && o != 0 && o != p->firstSelectedRowId()) {
                placePane(h, 4, false);
                if (h > 1) {
                    placePane(h - 1, 3, false);
                }
                retirePanes(static_cast<int>(j) + 1, true);
                m_restoreStopsAtGroup = false;
                return true;
            }
        } else if (isDetailKind(info.kind)) {
            m_detailAsset = info.asset;
            p->setFocusAsset(info.asset);
            selectAssetRow(h, info.asset);
            p->setListEditFlags(0);
            // Only the asset of a detail pane was saved, so its information is requested again by
            // message.
            zo::vekit::UIMessage fetch(kUIMsgShowTrackInfo);
            fetch.set(UIKey::kResourceId, info.asset.resid);
            fetch.set(UIKey::kResourceType, info.asset.restype);
            sendMessage(fetch);
        } else if (info.kind == 10) {
            // Like kind 13, kind 10 swaps its saved list for a new one, so the selection has to be
            // found by asset.
            if (m_dataSource != nullptr) {
                m_dataSource->releaseList(info.listId);
            }
            p->showList(15);
            selectAssetRow(h, info.asset);
            p->setListEditFlags(1);
            p->setFocusAsset(info.asset);
            p->setAddButtonVisible(false);
        } else if (info.kind == 11) {
            // The flag works once: the first restore after it was set loads a new list, later ones
            // keep the saved one.
            if (m_reloadHistoryList) {
                p->showList(18);
                m_reloadHistoryList = false;
            }
            selectAssetRow(h, info.asset);
        } else if (info.kind == kKindStreamingCategories) {
            // Categories are selected by row id, not by asset. On tablets a missing row is
            // replaced by 26, and a found one gives way to 28 when m_selectStreamOnRestore is set;
            // both count as a new selection.
            const bool found = p->selectRow(info.selectedRowId);
            bool reselect = !found;
            if (tablet) {
                if (!found) {
                    info.selectedRowId = 26;
                    p->selectRow(26);
                } else if (m_selectStreamOnRestore) {
                    info.selectedRowId = 28;
                    p->selectRow(28);
                    reselect = true;
                }
            }
            IStreamingAccount* account = streamingAccount();
            p->setLoginHintVisible(account == nullptr || !account->isLoggedIn());
            // A new selection or an old chain drops the panes behind the categories. Saved at
            // second 1000, a restore at 1100 goes on with the saved panes, while one at 1200 is
            // 200 seconds old, over the limit of 180. Tablets then replay the tap on the row to
            // fill the next pane; phones stop at the categories.
            if (reselect || zo::vekit::currentTime() - stack->savedAt > kStreamingChainMaxAge) {
                if (tablet) {
                    zo::vekit::UIMessage tap(kUIMsgBrowserRowTapped);
                    tap.set(UIKey::kSerial, p->getSerial());
                    tap.set(UIKey::kSelectedRowId, info.selectedRowId);
                    tap.set(UIKey::kDataSetId, info.listId);
                    handleRowTapped(tap);
                } else {
                    placePane(h, info.level, false);
                    setCurrentPane(h);
                    retirePanes(h + 1, true);
                }
                if (reselect) {
                    placePane(h, info.level, false);
                }
                return true;
            }
        } else if (info.asset.isNull()) {
            p->selectRow(info.selectedRowId);
        } else {
            selectAssetRow(h, info.asset);
        }
        placePane(h, info.level, false);
    }
    // j is the number of saved panes kept, so panes left over from a longer chain start at this
    // index.
    retirePanes(static_cast<int>(j), true);
    m_restoreStopsAtGroup = false;
    return true;
}

} // namespace zo::kesk
