// The media pane's sort order (sort buttons, stored orders) and edit mode.

#include <vector>

#include "BrowserViewHelpers.h"
#include "BrowserWidgetIds.h"
#include "UIMediaPane.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITable.h"

namespace zo::kesk {

using namespace browser_view;
using zo::vekit::UIButton;
using zo::vekit::UIMessage;

namespace {

constexpr int kStoredOrder = 43; // the list's own stored order
constexpr int kPlaylistOrder = 41;
constexpr int kPlaylistOrderButton = 305;
// Bits of m_listEditFlags, which applyEditCellMode adds to the table's cell mode during editing.
constexpr int kEditDelete = 0x1;
constexpr int kEditReorder = 0x2;
constexpr int kEditCheck = 0x4;
constexpr float kLockedSortAlpha = 0.4f;

// Sort keys are 29 + 2k; key + 1 is the same order descending.
int normalizedKey(int key)
{
    // Integer division drops the odd step: 34 gives 29 + 2 * (5 / 2) = 33, and 33 stays 33.
    // Callers detect a descending key by comparing it with the result.
    return 29 + 2 * ((key - 29) / 2);
}

// The sort button of a key; 0 for keys without one.
int buttonForKey(int key)
{
    // Takes keys of either direction, so 30 finds the same button as 29.
    switch (normalizedKey(key)) {
    case 29:
        return browser_widget::kSortArtist;
    case 33:
        return browser_widget::kSortTitle;
    case 35:
        return browser_widget::kSortKey;
    case 37:
        return browser_widget::kSortAlbum;
    case 39:
        return browser_widget::kSortBpm;
    case 41:
        return browser_widget::kSortPlaylist;
    default:
        return 0;
    }
}

// Returns only ascending keys; the direction is kept apart in m_sortDescending.
int keyForButton(int id)
{
    switch (id) {
    case browser_widget::kSortTitle:
        return 33;
    case browser_widget::kSortArtist:
        return 29;
    case browser_widget::kSortBpm:
        return 39;
    case browser_widget::kSortKey:
        return 35;
    case browser_widget::kSortAlbum:
        return 37;
    case browser_widget::kSortPlaylist:
        return 41;
    default:
        return 0;
    }
}

} // namespace

// Expects an ascending key. Asking for the current key again flips the direction, and a different
// key starts ascending. With 33 already ascending, toggleSort(33) sorts descending and reports 34,
// and a further call reports 33. The stored order is never descending and is not reported.
void UIMediaPane::toggleSort(int key)
{
    // Must be worked out before m_sortKey is overwritten below, since it compares the request with
    // the previous key.
    m_sortDescending = key != kStoredOrder && key == m_sortKey ? !m_sortDescending : false;
    if (m_table != nullptr) {
        m_table->sortList(key, m_sortDescending);
        m_table->reloadData();
    }
    m_sortKey = key;
    invalidateCache();
    if (key != kStoredOrder) {
        UIMessage changed(kUIMsgSortOrderChanged);
        changed.set(UIKey::kDataSetId, m_table != nullptr ? m_table->getListId() : 0);
        changed.set(UIKey::kIntValue, key + (m_sortDescending && key != 0 ? 1 : 0));
        sendMessage(changed);
    }
}

// Takes the direction from the key instead of toggling it: 40 sorts by 39 descending, however
// often it is set.
void UIMediaPane::setSortOrder(int key)
{
    const int normalized = normalizedKey(key);
    m_sortDescending = normalized != key;
    if (m_table != nullptr) {
        m_table->sortList(normalized, m_sortDescending);
        m_table->reloadData();
    }
    m_sortKey = normalized;
    invalidateCache();
    if (key != kStoredOrder) {
        UIMessage changed(kUIMsgSortOrderChanged);
        changed.set(UIKey::kDataSetId, m_table != nullptr ? m_table->getListId() : 0);
        changed.set(UIKey::kIntValue, normalized + (m_sortDescending ? 1 : 0));
        sendMessage(changed);
    }
}

// Supplies a key only while none is set, and only for these three buttons; it does not sort. In
// handleSortButton the following toggleSort then finds its key already current, so such a first
// press flips the direction instead of starting ascending.
void UIMediaPane::markSortKeyFromButton(int id)
{
    if (!m_sortKeyUnset) {
        return;
    }
    if (id == browser_widget::kSortPlaylist || id == browser_widget::kSortAlbum || id == browser_widget::kSortTitle) {
        m_sortKey = keyForButton(id);
        m_sortKeyUnset = false;
    }
}

void UIMediaPane::makeOnlyActiveSortButton(int id)
{
    for (UIButton* button : m_sortButtons) {
        button->setActive(button->getId() == id);
    }
}

void UIMediaPane::activateSortButton(int id)
{
    makeOnlyActiveSortButton(id);
    markSortKeyFromButton(id);
}

// A button that is active but hidden does not count, so syncSortButtons may activate the right one
// again.
int UIMediaPane::activeButtonId(const std::vector<UIButton*>& buttons)
{
    for (const UIButton* button : buttons) {
        if (button->isActive() && !button->isHidden()) {
            return button->getId();
        }
    }
    return 0;
}

void UIMediaPane::syncSortButtons()
{
    const int id = buttonForKey(m_sortKey);
    if (id != 0 && id != activeButtonId(m_sortButtons)) {
        makeOnlyActiveSortButton(id);
    }
}

void UIMediaPane::setSortButtonsVisible(bool visible)
{
    for (UIButton* button : m_sortButtons) {
        button->setHidden(!visible);
    }
}

namespace {

// Shows exactly one of the two buttons, unless the whole group is hidden, in which case both stay
// hidden.
void showOneOfTwo(const std::vector<UIButton*>& buttons, int shownId, int otherId, bool shown)
{
    // Settled in a pass of its own before anything changes, because the loop below alters the very
    // flags it depends on.
    bool allHidden = true;
    for (const UIButton* button : buttons) {
        allHidden = allHidden && button->isHidden();
    }
    for (UIButton* button : buttons) {
        if (button->getId() == shownId) {
            button->setHidden(allHidden || !shown);
        } else if (button->getId() == otherId) {
            button->setHidden(allHidden || shown);
        }
    }
}

} // namespace

void UIMediaPane::showAlbumOrderButton(bool shown)
{
    showOneOfTwo(m_sortButtons, 304, 305, shown);
}

void UIMediaPane::showPlaylistOrderButton(bool shown)
{
    // The mirror image of showAlbumOrderButton: true here has the same effect as false there.
    showOneOfTwo(m_sortButtons, 305, 304, shown);
}

void UIMediaPane::setSortButtonsLocked(bool locked)
{
    for (UIButton* button : m_sortButtons) {
        button->setTouchable(!locked);
        button->setAlpha(locked ? kLockedSortAlpha : 1.0f);
    }
}

void UIMediaPane::applyEditCellMode()
{
    if (m_table != nullptr) {
        // The edit flags count only while editing; otherwise the table returns to its base mode.
        m_table->setCellMode(baseCellMode() | (isEditing() ? m_listEditFlags : 0));
    }
}

void UIMediaPane::handleSortButton(int id)
{
    // The ticks are collected before the list is sorted or shown anew and are put back at the end.
    // They are held by row id, so they follow their rows to new positions.
    std::vector<int> ticked;
    if (m_table != nullptr) {
        m_table->getRowIdsWithCheckState(kStateTicked, &ticked);
    }
    makeOnlyActiveSortButton(id);
    markSortKeyFromButton(id);
    if (id != kPlaylistOrderButton) {
        if (m_table != nullptr) {
            m_table->setIndexBar(false, false);
        }
        toggleSort(keyForButton(id));
        // Rows can be reordered by hand only in playlist order, so any other sort takes the flag
        // away and the playlist button gives it back.
        m_listEditFlags &= ~kEditReorder;
    } else {
        // An id of -1 means there is no parent row, and then there is no child list to show again
        // before sorting.
        if (m_parentDatasetId != -1 && m_parentRowId != -1 && m_table != nullptr) {
            m_table->showChildList(m_parentDatasetId, m_parentRowId);
        }
        toggleSort(kPlaylistOrder);
        m_listEditFlags |= kEditReorder;
    }
    if (m_table != nullptr) {
        for (int rowId : ticked) {
            // Folder rows get their folder bit back along with the tick, since a folder's ticked
            // state is the two bits combined.
            m_table->setRowCheckState((isFolderRow(rowId) ? kStateFolder : 0) | kStateTicked, rowId);
        }
    }
    if (m_editButton != nullptr) {
        // Runs after the reorder flag has changed, so that an edit in progress picks up the new
        // cell mode.
        applyEditCellMode();
    }
}

// Adopts an order without sorting the table or sending a message. A value of 40 gives key 39,
// descending, with the tempo button active; 0 leaves everything as it was. A key without a button
// gives id 0, which matches none of the named sort buttons.
void UIMediaPane::handleStoredSortOrder(const UIMessage& message)
{
    int value = 0;
    readParam(message, UIKey::kIntValue, value);
    if (value == 0) {
        return;
    }
    const int key = value == 28 ? 29 : normalizedKey(value);
    const int id = buttonForKey(key);
    makeOnlyActiveSortButton(id);
    markSortKeyFromButton(id);
    m_sortDescending = key != value;
    m_sortKey = key;
    invalidateCache();
}

void UIMediaPane::setEditMode(const bool& on)
{
    if (m_editButton == nullptr) {
        return;
    }
    // isEditing reads this button, so it must be set before applyEditCellMode and
    // updateActionButtons run.
    m_editButton->setActive(on);
    if (m_kind == 2) {
        UIMessage changed(kUIMsgEditModeChanged);
        changed.set(UIKey::kEnable, on);
        sendMessage(changed);
        if (on && (m_listEditFlags & (kEditDelete | kEditReorder)) != 0) {
            // Deleting and reordering work on the playlist's own order.
            const float scroll = getScrollRow();
            // Saved because the key is overwritten below. The scroll position is restored only if
            // the list was in playlist order before; in another order the same row number would
            // point at a different track.
            const int previousKey = m_sortKey;
            reshowChildList();
            // Posing as a descending playlist sort makes toggleSort flip to ascending, whatever
            // the order was before.
            m_sortDescending = true;
            m_sortKey = kPlaylistOrder;
            toggleSort(kPlaylistOrder);
            if (previousKey == kPlaylistOrder && m_table != nullptr) {
                m_table->scrollToRow(false, scroll, 0.0);
            }
            activateSortButton(kPlaylistOrderButton);
            // Another sort order would take the reorder flag away in the middle of an edit, so the
            // buttons stay locked until editing ends.
            setSortButtonsLocked(true);
        }
    }
    applyEditCellMode();
    if (!on) {
        // The reload is put off until handleCellLayoutChanged, which also unlocks the sort
        // buttons.
        m_reloadOnCellLayout = true;
        if (m_table != nullptr) {
            m_table->clearAlternateStates();
            if (m_kind == 1 || m_kind == 2) {
                m_table->clearCheckStates();
            }
        }
    }
    updateActionButtons();
    invalidateCache();
    layoutContents();
}

// The button's active state is the only record of edit mode; without a button the pane never
// edits.
bool UIMediaPane::isEditing() const
{
    return m_editButton != nullptr && m_editButton->isActive();
}

// Finishes leaving edit mode. The flag lets the work run once per exit, and other layout changes
// return at once.
void UIMediaPane::handleCellLayoutChanged()
{
    if (!m_reloadOnCellLayout) {
        return;
    }
    const float scroll = getScrollRow();
    if (m_sortKey == kPlaylistOrder) {
        reshowChildList();
        // The key is already the playlist order, so the toggle turns this true into an ascending
        // sort.
        m_sortDescending = true;
        toggleSort(kPlaylistOrder);
        activateSortButton(kPlaylistOrderButton);
        // Editing may have been switched on again in the meantime, and then the sort buttons must
        // stay locked.
        if (m_editButton != nullptr && !m_editButton->isActive()) {
            setSortButtonsLocked(false);
        }
    } else if (m_table != nullptr) {
        m_table->reloadData();
    }
    if (m_table != nullptr) {
        m_table->scrollToRow(false, scroll, 0.0);
    }
    m_reloadOnCellLayout = false;
}

void UIMediaPane::setEditAvailable(const bool& available)
{
    if (m_editButton == nullptr) {
        return;
    }
    // The checks down to setHidden compare the button's old state with the new one, so the button
    // may be hidden or shown only after them. Withdrawing an active edit first returns the table
    // to its base mode.
    if (!m_editButton->isHidden() && m_editButton->isActive() && !available && m_table != nullptr) {
        m_table->setCellMode(baseCellMode());
    }
    if (!available && m_editButton->isActive()) {
        m_editButton->setActive(false);
    }
    if (available && m_editButton->isHidden()) {
        // When the button reappears, it takes its state from the table: any cell mode other than 0
        // makes it active.
        m_editButton->setActive(m_table != nullptr && m_table->getCellMode() != 0);
    }
    m_editButton->setHidden(!available);
    placeEditButtons();
    invalidateCache();
}

void UIMediaPane::updateEditAvailability()
{
    // Editing is offered only if some row is unticked, be it a plain row or a folder.
    setEditAvailable(anyRowWithCheckState({ 0, kStateFolder }));
}

// Leaves edit mode directly: unlike setEditMode it sends no message and unlocks the sort buttons
// at once instead of waiting for a layout change.
void UIMediaPane::resetEditState()
{
    if (m_editButton != nullptr) {
        m_editButton->setActive(false);
    }
    if (m_table != nullptr) {
        m_table->setCellMode(0);
        m_table->clearAlternateStates();
        if (m_kind == 1 || m_kind == 2) {
            m_table->clearCheckStates();
            setSortButtonsLocked(false);
        }
        m_table->setCellMode(baseCellMode());
    }
    updateActionButtons();
    invalidateCache();
}

// Adding needs a ticked row that is not a folder. Moving is offered only during editing, and there
// ticked folders count too.
void UIMediaPane::updateActionButtons()
{
    if (m_addTrackButton != nullptr) {
        m_addTrackButton->setHidden(!anyRowWithCheckState({ kStateTicked }));
    }
    if (m_moveButton != nullptr) {
        m_moveButton->setHidden(!(isEditing() && anyRowWithCheckState({ kStateTicked, kStateFolder | kStateTicked })));
    }
    invalidateCache();
}

} // namespace zo::kesk
