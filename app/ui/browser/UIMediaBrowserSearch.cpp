/*
 * Moves the browser into and out of search, preferences and the offline notice by storing the pane
 * chain, retiring or rebuilding panes, and later restoring a mode. setSearchActive leads to
 * enterSearch or settleAfterClose, while setSearchText switches the level 1 pane between history
 * and results. Search remembers its return mode in m_modeBeforeSearch and preferences theirs in
 * m_savedMode, so one state does not overwrite the other's way back. The entry paths call
 * saveModePanes before they retire panes or change the bar mode, while the chain is still in
 * place.
 */
#include <algorithm>

#include "BrowserViewHelpers.h"
#include "BrowserWidgetIds.h"
#include "UIMediaBrowser.h"
#include "UIMediaModeBar.h"
#include "UIMediaPane.h"
#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/prefs/UIPreferences.h"
#include "core/net/NetworkStatus.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"

// The states that stand in for the pane chain for a while: the search, the
// preferences panel and the notice that the streaming service cannot be
// reached. Each saves the chain of the mode it interrupts and brings it back.

namespace zo::kesk {

using namespace browser_view;
using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr float kTextFieldInset = 5.0f; // points between the native field's area and its text
constexpr float kGapAfterIcon = 4.0f; // points between the magnifier and the typed text

Resource& searchLayout()
{
    // The function-local static keeps one loader across calls, unlike the normal layout, which
    // setSearchActive loads anew for every close.
    static LoadOnce<Resource> layout;
    return layout.get("MediaBrowserSearch.xml");
}

} // namespace

// Calling this with true while search is already on runs enterSearch again, which then finds the
// existing search pane and at most moves it back to level 1.
void UIMediaBrowser::setSearchActive(const bool& on)
{
    const bool wasOn = m_searchActive;
    // The flag must change before enterSearch runs: searchPaneWidth asks paneOrigin for slot 1,
    // and the tablet's override picks that slot's position by m_searchActive.
    m_searchActive = on;
    if (on) {
        enterSearch();
    } else if (wasOn) {
        sendMessage(UIMessage(kUIMsgSearchClosed));
        settleAfterClose();
    }
    if (!on) {
        // Forgetting the text makes the next showSearchField open with an empty field.
        m_lastSearchText = String();
    }
    // Tablets keep their layout; a phone swaps it too, but not while the browser itself is still
    // moving.
    if (isPositionAnimating() || !isPhone()) {
        return;
    }
    if (on) {
        searchLayout().applyLayout(this);
    } else {
        Resource normal("MediaBrowser.xml");
        normal.applyLayout(this);
    }
    relayoutAnimated(kSlideSeconds, kSlideEasing);
}

// With the browser at x 0, 1000 points wide and slot 1 at 100, the width is 900 plus kPaneOverlap.
float UIMediaBrowser::searchPaneWidth() const
{
    // From its slot to the browser's right edge, overlapping it as every pane does.
    return getOrigin().x + getWidth() - paneOrigin(1, 0).x + kPaneOverlap;
}

// Either reuses a search pane that is still in the chain or stores the current chain and builds a
// new one around an empty history list.
void UIMediaBrowser::enterSearch()
{
    hideItem(m_streamingUnavailableImage);
    for (int i = 0; i < paneCount(); ++i) {
        UIMediaPane* p = pane(i);
        if (p->kind() != kKindSearchHistory && p->kind() != 14) {
            continue;
        }
        // A search pane at level 1 is already where it belongs; one pushed elsewhere is resized
        // and slid back, keeping its contents.
        if (p->level() == 1) {
            return;
        }
        p->setOriginAndSize(p->getOrigin(), Size<float>(searchPaneWidth(), paneHeight()));
        placePane(i, 1, true);
        return;
    }
    saveModePanes();
    leavePreferences();
    // Empties the chain stored under the search mode, so panes of a former search do not stay on
    // record.
    for (std::size_t i = 0; i < m_modeStacks.size(); ++i) {
        if (m_modeStacks[i]->mode == UIMediaModeBar::kModeSearch) {
            m_modeStacks[i]->panes.clear();
        }
    }
    // Read before the bar switches to search. Mode 0 is what openPreferences puts on the bar and
    // is no mode to return to, so library takes its place.
    const int mode = currentMode();
    m_modeBeforeSearch = mode != 0 ? mode : UIMediaModeBar::kModeLibrary;
    setBarMode(UIMediaModeBar::kModeSearch);
    // addSearchHistory only appends, so old entries must go before the history is asked for again.
    m_searchHistory.clear();
    sendMessage(UIMessage(kUIMsgQuerySearchHistory));

    const int h = ensurePane(-1, kKindSearchHistory);
    UIMediaPane* p = pane(h);
    p->setOriginAndSize(p->getOrigin(), Size<float>(searchPaneWidth(), paneHeight()));
    p->activateSortButton(browser_widget::kSortTitle);
    p->showList(0);
    p->setEditAvailable(false);
    placePane(h, 1, true);
    setCurrentPane(h);
    retirePanes(h + 1, true);
    p->setHasContent(false);
    setCurrentPane(h);
    clipBackground();
}

// Search can close in three ways: a chosen result keeps its panes, a result group with a selected
// row stays as it is, and everything else goes back to the mode before the search.
void UIMediaBrowser::settleAfterClose()
{
    const UIMediaPane* current = pane(currentPaneIndex());
    if (current != nullptr && current->kind() != kKindSearchHistory) {
        if (current->kind() != 14) {
            // While search is on, the first pane may sit at level 1; moving it to level 2 turns
            // the result chain into an ordinary one.
            placePane(0, 2, true);
            return;
        }
        int index = 0;
        if (current->getFirstSelectedRow(index)) {
            return;
        }
    }
    if (m_modeBeforeSearch == 0) {
        m_modeBeforeSearch = UIMediaModeBar::kModeLibrary;
    }
    const int mode = m_modeBeforeSearch;
    // A false result means there was no chain to bring back, so setMode has to set the mode up
    // instead.
    if (!restoreModePanes(mode, true)) {
        setMode(mode, false, true);
    }
    setBarMode(mode);
    updatePaneHeader();
}

void UIMediaBrowser::closeTextEntry()
{
    // The same message type opens the field in showSearchField; kEnable set to false makes it the
    // closing one.
    UIMessage hide(kUIMsgShowTextEntry);
    hide.set(UIKey::kEnable, false);
    sendMessage(hide);
    hideItem(m_globalButton);
    hideItem(m_localButton);
    UIMessage tracks(kUIMsgBrowserShowsTracks);
    tracks.set(UIKey::kEnable, false);
    sendMessage(tracks);
    for (UIMediaPane* p : m_panes) {
        if (isDetailKind(p->kind())) {
            p->setFocusPanelOpen(true, false);
        }
    }
}

// Finds the pane at level 1 by search, since its index is not stored. Without one, index stays -1,
// the pane work is skipped and just the text is remembered.
void UIMediaBrowser::setSearchText(const String& text)
{
    int index = -1;
    for (int i = 0; i < paneCount(); ++i) {
        if (pane(i)->level() == 1) {
            index = i;
            break;
        }
    }
    UIMediaPane* p = pane(index);
    if (p != nullptr) {
        // The pane is rebuilt only when the text turns from empty to non-empty or back; further
        // typing keeps the pane and passes on the new text.
        if (!text.isEmpty() && p->kind() == kKindSearchHistory) {
            p->reconfigure(14);
            p->relayoutNow(false);
            p->setDataSource(static_cast<zo::vekit::IUITableDataSource*>(m_dataSource));
        } else if (text.isEmpty() && p->kind() == 14) {
            p->reconfigure(kKindSearchHistory);
            p->relayoutNow(false);
            // The browser itself serves the history rows, from m_searchHistory, whereas results
            // come from m_dataSource.
            p->setDataSource(this);
        }
        p->setSearchText(text);
        setCurrentPane(index);
        // Panes to the right were opened from results of the earlier text, so they are retired.
        retirePanes(index + 1, true);
        p->setListEditFlags(0);
        p->setEditAvailable(false);
        p->setAddButtonVisible(false);
    }
    m_lastSearchText = text;
}

void UIMediaBrowser::showSearchField()
{
    UIItem* field = isPhone() ? static_cast<UIItem*>(m_searchBox) : static_cast<UIItem*>(m_searchButton);
    UIMessage show(kUIMsgShowTextEntry);
    if (field != nullptr) {
        float left = field->getOrigin().x;
        const float right = left + field->getWidth();
        // The native field writes from a few points inside its left edge;
        // where the magnifier sits there, the field starts after it.
        if (m_searchIcon != nullptr && !m_searchIcon->isHidden()) {
            const float iconRight = m_searchIcon->getOrigin().x + m_searchIcon->getWidth();
            if (iconRight > left && iconRight < right) {
                // With the field at 100 and the magnifier ending at 124, left becomes 124 - 5 + 4
                // = 123; the text, inset by 5, then starts at 128, four points after the icon.
                left = std::max(left, iconRight - kTextFieldInset + kGapAfterIcon);
            }
        }
        // The position sent is the centre, not the corner: a field from 123 to 323 gives x 223 and
        // width 200.
        show.set(UIKey::kXPos, (left + right) / 2.0f);
        show.set(UIKey::kYPos, field->getCenter().y);
        show.set(UIKey::kXSize, right - left);
        show.set(UIKey::kYSize, field->getHeight());
    }
    show.set(UIKey::kTextType, kTextTypeSearch);
    show.set(UIKey::kEnable, true);
    show.set(UIKey::kText, m_lastSearchText);
    sendMessage(show);
}

// Also serves the retry button in a table cell, which reaches it through handleButtonReleased.
void UIMediaBrowser::submitSearchKey()
{
    UIMessage read(kUIMsgReadTextEntry);
    read.set(UIKey::kText, m_searchText);
    sendMessage(read);
    if (currentMode() == UIMediaModeBar::kModeStreaming) {
        m_refreshStreamingMode = true;
    }
}

void UIMediaBrowser::openPreferences()
{
    saveModePanes();
    for (UIMediaPane* p : m_panes) {
        p->setCurrent(false);
    }
    sendTrackListState();
    retirePanes(0, true);
    if (m_preferences != nullptr) {
        m_preferences->setClipRect(zo::vekit::UIRect(m_preferences->getOrigin().x, m_preferences->getOrigin().y,
            m_preferences->getWidth(), m_preferences->getHeight()));
    }
    // Has to be read before setBarMode(0) replaces it; mode 0 is also how the tablet's revealAsset
    // recognises open preferences.
    m_savedMode = currentMode();
    setBarMode(0);
    if (m_settingsButton != nullptr) {
        m_settingsButton->setActive(true);
    }
    hideItem(m_streamingUnavailableImage);
    hideItem(m_preferences, false);
    m_preferencesOpen = true;
    updatePaneHeader();
}

// May be called with the preferences closed: the restore is then skipped, and the button, panel
// and header are merely brought into line.
void UIMediaBrowser::closePreferences()
{
    if (m_preferencesOpen) {
        if (!restoreModePanes(m_savedMode, true)) {
            setMode(m_savedMode, false, true);
        }
        setBarMode(m_savedMode);
    }
    m_preferencesOpen = false;
    if (m_settingsButton != nullptr) {
        m_settingsButton->setActive(false);
    }
    hideItem(m_preferences);
    updatePaneHeader();
}

void UIMediaBrowser::leavePreferences()
{
    // Nothing is restored: what replaces the preferences has its own panes.
    m_preferencesOpen = false;
    if (m_settingsButton != nullptr) {
        m_settingsButton->setActive(false);
    }
}

void UIMediaBrowser::pressSettings()
{
    const int mode = currentMode();
    if (m_preferencesOpen && mode != UIMediaModeBar::kModeStreaming) {
        closePreferences();
        if (!NetworkStatus::isReachable()) {
            hideItem(m_preferences);
            // closePreferences may have just brought a chain back, so its panes are parked before
            // the library takes over.
            for (int i = 0; i < paneCount(); ++i) {
                placePane(i, kParked, true);
            }
            setMode(UIMediaModeBar::kModeLibrary, true, false);
            setBarMode(UIMediaModeBar::kModeLibrary);
        }
        return;
    }
    if (NetworkStatus::isReachable()) {
        saveModePanes();
    }
    sendMessage(UIMessage(kUIMsgPrefsPageShown));
    openPreferences();
}

void UIMediaBrowser::setStreamingUnavailable(bool unavailable)
{
    const bool shown = m_streamingUnavailableImage != nullptr && !m_streamingUnavailableImage->isHidden();
    // Whether the notice is visible decides if there is work to do. Without this check a repeated
    // call would save the chain again after it had been retired.
    if (unavailable && !shown) {
        hideItem(m_preferences);
        saveModePanes();
        for (UIMediaPane* p : m_panes) {
            p->setCurrent(false);
        }
        sendTrackListState();
        retirePanes(0, true);
        hideItem(m_streamingUnavailableImage, false);
        m_streamingUnavailable = true;
    } else if (!unavailable && shown) {
        hideItem(m_streamingUnavailableImage);
        m_streamingUnavailable = false;
    } else if (unavailable) {
        m_streamingUnavailable = true;
    } else {
        m_streamingUnavailable = false;
    }
}

// Does nothing unless the streaming mode is showing and the network is gone, so it can be called
// at other times without effect.
void UIMediaBrowser::leaveStreamingWhenOffline()
{
    const int mode = currentMode();
    if (mode != UIMediaModeBar::kModeStreaming || NetworkStatus::isReachable()) {
        return;
    }
    hideItem(m_streamingUnavailableImage);
    m_streamingUnavailable = false;
    setMode(UIMediaModeBar::kModeLibrary, false, false);
    setBarMode(UIMediaModeBar::kModeLibrary);
    updatePaneHeader();
}

} // namespace zo::kesk
