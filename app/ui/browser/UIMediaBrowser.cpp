/*
 * Keeps a row of list panes and moves them between on-screen slots and the parked level. Opening
 * something follows one path: ensurePane makes or reuses the pane at an index, its list and
 * selection are filled in, placePane moves it to a level, and retirePanes parks what lies to its
 * right. Panes are reused rather than destroyed here, so the pane at an index can change kind. The
 * pane marked current is exempt from parking, which makes the order of setCurrentPane and
 * retirePanes matter. setMode builds panes for a mode but leaves storing that mode to setBarMode,
 * which callers run afterwards.
 */
#include "UIMediaBrowser.h"

#include <algorithm>
#include <cmath>

#include "BrowserViewHelpers.h"
#include "BrowserWidgetIds.h"
#include "IStreamingAccount.h"
#include "UIMediaModeBar.h"
#include "UIMediaPane.h"
#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/prefs/UIPreferences.h"
#include "core/net/NetworkStatus.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/Device.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/OneLineText.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

using namespace browser_view;
using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIButton;
using zo::vekit::UIImage;
using zo::vekit::UIItem;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;
using zo::vekit::UITextLabel;

namespace {

// The static lives across browsers, so a second browser is instantiated from the same loader.
Resource& browserLayout()
{
    static LoadOnce<Resource> layout;
    return layout.get("MediaBrowser.xml");
}

// First and second pane of each mode; 0 for a mode that builds none.
struct ModePanes {
    int mode;
    const char* header;
    int firstKind;
    int secondKind;
};
// Library, for example, opens the category table the browser fills itself (12) with a kind 1 list
// to its right; Now Playing puts a track detail pane (8) beside its list.
constexpr ModePanes kModes[] = {
    { UIMediaModeBar::kModePlaylists, "Playlists", 4, 2 },
    { UIMediaModeBar::kModeLibrary, "Collection", 12, 1 },
    { UIMediaModeBar::kModeHistory, "History", 11, 3 },
    { UIMediaModeBar::kModeRecordings, "Recordings", 10, 9 },
    { UIMediaModeBar::kModeTrackList, "Now Playing", 13, 8 },
    { UIMediaModeBar::kModeStreaming, "", 16, 4 },
};

// Null for a mode without an entry, which makes setMode return false and modeHeaderText return an
// empty string.
const ModePanes* modePanes(int mode)
{
    for (const ModePanes& entry : kModes) {
        if (entry.mode == mode) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

// Binds the layout's named children and puts them in their starting state. The layout has to be
// instantiated before the binds, which look for its items. No panes are built here; that waits for
// the first layoutContents with a width.
UIMediaBrowser::UIMediaBrowser()
{
    const bool phone = isPhone();
    m_headerHeight = phone ? 40.0f : 44.0f;
    browserLayout().instantiate(this);

    m_modeBar = bindChild<UIMediaModeBar>(this, "modebar");
    m_background = bindChild<UIImage>(this, "browserbkg");
    m_searchButton = bindChild<UIButton>(this, "search");
    m_searchImage = bindChild<UIItem>(this, "searchimage");
    m_searchIcon = bindChild<UIImage>(this, "searchicon");
    m_streamingUnavailableImage = bindChild<UIImage>(this, "streaming_unavailableimage");
    m_globalButton = bindChild<UIButton>(this, "global");
    m_localButton = bindChild<UIButton>(this, "local");
    m_statusLabel = bindChild<UITextLabel>(this, "status");
    m_paneOverlay = bindChild<UIImage>(this, "mediabrowser_pane_overlay");
    m_paneOverlayText = bindChild<UITextLabel>(this, "mediabrowser_pane_overlay_text");
    m_preferences = bindChild<UIPreferences>(this, "prefs");
    m_settingsButton = bindChild<UIButton>(this, "settingsbtn");
    m_backButton = bindChild<UIButton>(this, "backbtn");
    m_paneHeader = bindChild<UITextLabel>(this, "paneheader");
    if (phone) {
        // The two arrangements exclude each other: screen size class 0 hides handle5 and
        // searchboxpos5 and keeps searchboxpos4 as the search box; other classes hide handle4 and
        // searchboxpos4 and keep searchboxpos5.
        const bool shortScreen = zo::vekit::Device::instance().screenSizeClass() == 0;
        UIItem* handle = bindChild<UIItem>(this, shortScreen ? "handle5" : "handle4");
        hideItem(handle);
        m_searchBox = bindChild<UIButton>(this, shortScreen ? "searchboxpos4" : "searchboxpos5");
        hideItem(bindChild<UIItem>(this, shortScreen ? "searchboxpos5" : "searchboxpos4"));
    }

    if (m_searchBox != nullptr) {
        m_searchBox->setTouchable(false);
    }
    if (m_paneHeader != nullptr) {
        m_paneHeader->setTouchable(false);
    }
    setBarMode(browser_widget::kFirstModeButton);
    hideItem(m_globalButton);
    hideItem(m_localButton);
    if (m_statusLabel != nullptr) {
        m_statusLabel->setTextAreaSize(512, 32);
    }
    if (m_modeBar != nullptr) {
        m_modeBar->setButtonShown(UIMediaModeBar::kModePlaylists, false);
        m_modeBar->setButtonShown(UIMediaModeBar::kModeLibrary, true);
        // Stays hidden until the first layout, which shows it when the SoundCloud feature toggle
        // is on.
        m_modeBar->setButtonShown(UIMediaModeBar::kModeStreaming, false);
    }
    if (m_paneOverlay != nullptr) {
        m_paneOverlay->setTouchable(true);
    }
    hideItem(m_paneOverlay);
    hideItem(m_paneOverlayText);
    hideItem(m_streamingUnavailableImage);
    hideItem(m_preferences); // shown while open
}

// The mode is stored even without a bar, so currentMode does not depend on the layout having one.
void UIMediaBrowser::setBarMode(int mode)
{
    m_mode = mode;
    if (m_modeBar != nullptr) {
        m_modeBar->setMode(mode);
    }
}

UIMediaBrowser::~UIMediaBrowser()
{
    // The panes outlive this part of the browser (they go with the item's
    // children); the tables it feeds must not call back into it.
    for (UIMediaPane* p : m_panes) {
        if (isOwnTableKind(p->kind())) {
            p->setDataSource(nullptr);
        }
    }
    m_searchHistory.clear();
    m_queuedTaps.clear();
}

// Panes that already exist keep the source they were given; ensurePane hands over the new one when
// it next configures a pane.
void UIMediaBrowser::setDataSource(zo::vekit::IUITableDataSource* source)
{
    m_dataSource = dynamic_cast<AssetDataSource*>(source);
}

// Any index is accepted and one out of range gives null, so the -1 from currentPaneIndex or a step
// left of pane 0 can be passed straight in.
UIMediaPane* UIMediaBrowser::pane(int index) const
{
    return index >= 0 && index < paneCount() ? m_panes[static_cast<std::size_t>(index)] : nullptr;
}

float UIMediaBrowser::paneHeight() const
{
    return getHeight() - m_headerHeight;
}

float UIMediaBrowser::modeBarWidth() const
{
    return m_modeBar != nullptr ? m_modeBar->getWidth() : 0.0f;
}

int UIMediaBrowser::listIdOf(const UIMediaPane* p)
{
    return p != nullptr && p->table() != nullptr ? p->table()->getListId() : 0;
}

// A serial that belongs to no pane gives -1; animationFinished relies on that when the finished
// item is something else.
int UIMediaBrowser::paneIndexOfSerial(int serial) const
{
    for (int i = 0; i < paneCount(); ++i) {
        if (m_panes[static_cast<std::size_t>(i)]->getSerial() == serial) {
            return i;
        }
    }
    return -1;
}

// --- Layout ---

void UIMediaBrowser::clipBackground()
{
    if (m_background == nullptr) {
        return;
    }
    const UIPoint origin = getOrigin();
    // Starts with no width at the right edge, which hides the background if the loop below finds
    // no gap.
    zo::vekit::UIRect clip(origin.x + getWidth(), origin.y, 0.0f, paneHeight());
    // On a tablet pane 0 is left out, so with no other pane on screen the gap beside it is not
    // filled.
    const int lowest = isPhone() ? 0 : 1;
    for (int i = paneCount() - 1; i >= lowest; --i) {
        UIMediaPane* p = pane(i);
        if (p->level() >= kParked) {
            // A parked pane that still has content ends the search with the empty clip; one
            // without content is passed over.
            if (p->hasContent()) {
                break;
            }
            continue;
        }
        // The gap runs from the rightmost on-screen pane to the browser's right edge: with the
        // browser at x 0, 1000 wide, and a pane ending at 700, the clip starts at 700 and is 300
        // wide.
        const float right = p->getOrigin().x + p->getWidth();
        clip = zo::vekit::UIRect(right, p->getOrigin().y, origin.x + getWidth() - right, p->getHeight());
        break;
    }
    if (!m_panes.empty()) {
        const float barRight = m_modeBar != nullptr ? m_modeBar->getOrigin().x + m_modeBar->getWidth() : origin.x;
        const float paneLeft = m_panes.front()->getOrigin().x;
        // When the first pane has moved away from the mode bar, the strip between them replaces
        // the gap found above. It reaches kPaneOverlap under the pane so that no seam shows. Once
        // the strip has closed, the preferences are hidden.
        if (paneLeft > barRight) {
            clip = zo::vekit::UIRect(barRight, origin.y, paneLeft + kPaneOverlap - barRight, getHeight());
        } else {
            hideItem(m_preferences);
        }
    }
    m_background->setClipRect(clip);
    m_background->setHidden(clip.size.width <= 0.0f);
}

void UIMediaBrowser::layoutContents()
{
    UIItem::layoutContents();
    clipBackground();
    // Panes take their size and slots from the browser's frame, so the first mode is built at the
    // first layout with a width, and once only.
    if (m_firstLayoutPending && getWidth() > 0.0f) {
        if (m_modeBar != nullptr && zo::vekit::FeatureToggle(kFeatureSoundcloud)) {
            m_modeBar->setButtonShown(UIMediaModeBar::kModeStreaming, true);
        }
        // setMode runs before setBarMode because it compares the request with the mode still
        // stored.
        setMode(UIMediaModeBar::kModeLibrary, false, false);
        setBarMode(UIMediaModeBar::kModeLibrary);
        m_firstLayoutPending = false;
        setCurrentPane(0);
    }
    relayoutPanes();
    if (m_streamingUnavailableImage != nullptr) {
        const UIPoint centre = m_streamingUnavailableImage->getCenter();
        // Half the bar's width is added so the image is centred in the area right of the bar: at x
        // 0 with width 1000 and a bar of 100, its centre is at 550.
        m_streamingUnavailableImage->setCenter(
            UIPoint(getOrigin().x + getWidth() / 2.0f + modeBarWidth() / 2.0f, centre.y));
    }
}

// Puts the panes back into the slots of their present levels after the frame has changed. A detail
// pane ends the chain, so what lies right of it is parked and the loop stops.
void UIMediaBrowser::relayoutPanes()
{
    for (int i = 0; i < paneCount(); ++i) {
        placePane(i, pane(i)->level(), false);
        if (isDetailKind(pane(i)->kind())) {
            retirePanes(i + 1, false);
            break;
        }
    }
}

// Gives a pane its level and moves it to that level's slot, sliding or at once. The back button is
// updated even when index names no pane.
void UIMediaBrowser::placePane(int index, int level, bool animate)
{
    UIMediaPane* p = pane(index);
    if (p != nullptr) {
        float height = paneHeight();
        // While the browser itself is changing size, its present height is only a passing value. A
        // moving pane takes the height the browser will end with, so both arrive matching.
        if (isPositionAnimating() && (p->isPositionAnimating() || animate)) {
            UIPoint centre;
            Size<float> size;
            if (getAnimationTarget(centre, size)) {
                height = size.height - m_headerHeight;
            }
        }
        p->setLevel(level);
        const UIPoint origin = paneOrigin(level, index);
        const Size<float> size(p->getWidth(), height);
        const UIPoint centre(origin.x + size.width / 2.0f, origin.y + size.height / 2.0f);
        // A slide already under way is redirected to the new target, even when animate is false;
        // setting the frame directly would compete with it.
        if (p->isPositionAnimating()) {
            p->updateAnimationTarget(centre, size);
        } else if (animate) {
            p->animateFrame(centre, size, kSlideSeconds, kSlideEasing, false);
        } else {
            p->setCenterAndSize(centre, size);
        }
        // This only unhides. A pane on its way to the parked level can stay visible while it
        // slides, until animationFinished hides it.
        if (level < kParked) {
            p->setHidden(false);
        }
    }
    if (m_backButton != nullptr) {
        // Counts the unbroken run of on-screen panes from the left. With one or none there is
        // nothing to step back to, unless a search can be left.
        int onScreen = 0;
        for (UIMediaPane* each : m_panes) {
            if (each->level() >= kParked) {
                break;
            }
            ++onScreen;
        }
        m_backButton->setHidden(onScreen <= 1 && !m_searchActive);
    }
}

// Returns the index of the pane it prepared. afterIndex may be at most the last pane's index,
// since a new pane goes to the end of the row; values below -1 count as -1. The pane's level is
// not raised here, so the caller follows with placePane.
int UIMediaBrowser::ensurePane(int afterIndex, int kind)
{
    const int index = std::max(afterIndex, -1) + 1;
    const float width = paneSize().width + kPaneOverlap;
    UIMediaPane* p = pane(index);
    if (p != nullptr) {
        p->reconfigure(kind);
        p->setOriginAndSize(p->getOrigin(), Size<float>(width, paneHeight()));
        p->relayoutNow(false);
    } else {
        p = new UIMediaPane(kind);
        // A new pane starts parked just beyond the right edge, so its first animated placement
        // slides in from there.
        p->setOriginAndSize(UIPoint(getOrigin().x + getWidth(), getOrigin().y), Size<float>(width, paneHeight()));
        p->setLevel(kParked);
        // The child list owns the pane; m_panes keeps a plain pointer beside it.
        addChild(p);
        m_panes.push_back(p);
    }
    p->setAddButtonTag(index);
    // Kinds the browser fills itself call back into this object; the others get the asset data
    // source, which may be null.
    p->setDataSource(isOwnTableKind(kind) ? static_cast<zo::vekit::IUITableDataSource*>(this)
                                          : static_cast<zo::vekit::IUITableDataSource*>(m_dataSource));
    if (kind == 2) {
        UIMediaPane* before = pane(index - 1);
        // In Playlists mode the kind 2 pane stands right of a kind 4 pane and gets button 305;
        // elsewhere it gets 304.
        p->activateSortButton(before != nullptr && before->kind() == 4 ? 305 : 304);
    } else if (kind == 1) {
        p->activateSortButton(browser_widget::kSortTitle);
    }
    // A reused pane may bring edit state from its former kind, so it is cleared before the caller
    // sets its own flags.
    p->resetEditState();
    p->setListEditFlags(0);
    // A detail pane starts with the asset in m_detailAsset, so that has to be set before this
    // call, or the focus asset replaced after it as showAssetDetail does.
    p->setFocusAsset(isDetailKind(kind) ? m_detailAsset : AssetResID());
    p->updateFocusButtons(m_uploadLoggedIn ? 1 : 0, m_uploadIdle && NetworkStatus::isReachable());
    return index;
}

// Parks the panes from first on, marks them empty and drops their caches, but keeps the objects
// for ensurePane to reuse.
void UIMediaBrowser::retirePanes(int first, bool animate)
{
    for (int i = std::max(first, 0); i < paneCount(); ++i) {
        UIMediaPane* p = pane(i);
        // The current pane stays where it is even inside the range. To park it as well, move or
        // clear the current mark first.
        if (p->isCurrent()) {
            continue;
        }
        placePane(i, kParked, animate);
        p->setHasContent(false);
        p->purgeCaches();
    }
    // On a tablet a current first pane keeps its mark although panes right of it are visible;
    // otherwise the mark goes to the last visible pane.
    if (!isPhone() && !m_panes.empty() && m_panes.front()->isCurrent()) {
        return;
    }
    markLastVisiblePaneCurrent();
}

// An index outside the row leaves no pane current, and a visible browser then sends no track list
// message.
void UIMediaBrowser::setCurrentPane(int index)
{
    for (int i = 0; i < paneCount(); ++i) {
        pane(i)->setCurrent(i == index);
    }
    sendTrackListState();
}

// With no pane on screen, the current mark is left unchanged.
void UIMediaBrowser::markLastVisiblePaneCurrent()
{
    for (int i = paneCount() - 1; i >= 0; --i) {
        if (pane(i)->level() < kParked) {
            setCurrentPane(i);
            return;
        }
    }
}

int UIMediaBrowser::currentPaneIndex() const
{
    for (int i = 0; i < paneCount(); ++i) {
        if (pane(i)->isCurrent()) {
            return i;
        }
    }
    return -1;
}

// Reports whether the current pane lists tracks. A hidden browser reports false whatever its panes
// show; a visible one without a current pane sends nothing.
void UIMediaBrowser::sendTrackListState()
{
    UIMessage message(kUIMsgBrowserShowsTracks);
    if (isHidden()) {
        message.set(UIKey::kEnable, false);
    } else {
        const UIMediaPane* current = pane(currentPaneIndex());
        if (current == nullptr) {
            return;
        }
        message.set(UIKey::kEnable, isTrackKind(current->kind()));
    }
    sendMessage(message);
}

void UIMediaBrowser::invalidatePanes()
{
    for (UIMediaPane* p : m_panes) {
        p->clearDetailLoaded();
    }
}

void UIMediaBrowser::cancelPaneTouches()
{
    for (UIMediaPane* p : m_panes) {
        p->cancelAllTouches();
    }
}

// --- Modes ---

const char* UIMediaBrowser::modeHeaderText(int mode)
{
    const ModePanes* entry = modePanes(mode);
    return entry != nullptr ? entry->header : "";
}

// Builds the first two panes of a mode, or brings back its saved panes when animate is set and
// that succeeds. Returns false for a mode without a table entry. The stored mode is left alone, so
// the caller runs setBarMode afterwards; doing so first would make the check below take the
// request as already done.
bool UIMediaBrowser::setMode(int mode, bool animate, bool force)
{
    const int current = currentMode();
    // Library is built again even when it is the stored mode, which reset depends on.
    if (mode == current && !force && mode != UIMediaModeBar::kModeLibrary) {
        return true;
    }
    if (m_settingsButton != nullptr) {
        m_settingsButton->setActive(false);
    }
    // The panes on screen are saved before the restore or ensurePane reuses them for the new mode.
    // Without animate, saved panes are neither written nor read.
    if (animate) {
        if (!m_panes.empty() && m_panes.front()->level() < kParked) {
            saveModePanes();
        }
        if (restoreModePanes(mode, false)) {
            return true;
        }
    }
    const ModePanes* entry = modePanes(mode);
    if (entry == nullptr) {
        return false;
    }
    const int first = ensurePane(-1, entry->firstKind);
    const int second = ensurePane(first, entry->secondKind);
    // Has to come before retirePanes, which would leave a pane further right in place if that one
    // were still current.
    setCurrentPane(first);
    UIMediaPane* p = pane(first);
    switch (mode) {
    case UIMediaModeBar::kModePlaylists:
        p->showList(8);
        p->selectRow(-1);
        p->setListEditFlags(5);
        p->updateEditAvailability();
        break;
    case UIMediaModeBar::kModeLibrary:
        p->setHasContent(true);
        if (p->table() != nullptr) {
            p->table()->reloadData();
        }
        break;
    case UIMediaModeBar::kModeHistory:
    case UIMediaModeBar::kModeRecordings:
    case UIMediaModeBar::kModeTrackList:
        p->showList(mode == UIMediaModeBar::kModeHistory ? 18 : mode == UIMediaModeBar::kModeRecordings ? 15 : 20);
        p->selectRow(0);
        p->setListEditFlags(1);
        p->setAddButtonVisible(false);
        break;
    case UIMediaModeBar::kModeStreaming: {
        p->setHasContent(true);
        IStreamingAccount* account = streamingAccount();
        // A missing account counts as signed out, so the hint is shown then too.
        p->setLoginHintVisible(account == nullptr || !account->isLoggedIn());
        if (p->table() != nullptr) {
            p->table()->reloadData();
        }
        break;
    }
    default:
        break;
    }
    // A tablet shows the pair in slots 2 and 4. A phone shows the first alone: the second has been
    // configured but is parked with the rest.
    placePane(first, 2, animate);
    if (isPhone()) {
        retirePanes(second, animate);
    } else {
        placePane(second, 4, animate);
        retirePanes(second + 1, animate);
    }
    if (mode == UIMediaModeBar::kModeHistory || mode == UIMediaModeBar::kModeTrackList) {
        m_reloadHistoryList = false;
    }
    if (mode == UIMediaModeBar::kModeStreaming) {
        sendMessage(UIMessage(kUIMsgSoundCloudPageShown));
    }
    // Tapping a row gives the second pane its contents. It is left out while taps are queued, so
    // that it does not get ahead of them.
    if (!isPhone() && m_queuedTaps.empty()) {
        tapFirstPaneRow(mode);
    }
    return true;
}

// Acts out a tap on the first pane, on the row the mode bar remembers for this mode. A remembered
// row of -1 means none, and the pane's first row is used with no scroll offset.
void UIMediaBrowser::tapFirstPaneRow(int mode)
{
    UIMediaPane* first = pane(0);
    if (first == nullptr || m_modeBar == nullptr) {
        return;
    }
    int row = m_modeBar->modeRow(mode);
    float scroll = 0.0f;
    if (row == -1) {
        row = first->firstRowId();
    } else {
        scroll = m_modeBar->modeScroll(mode);
    }
    first->scrollToRow(scroll, 0.0f, false);
    const int kind = first->kind();
    const bool trackList = kind == 1 || kind == 2 || kind == 3 || kind == 13;
    if (trackList && m_dataSource != nullptr && first->table() != nullptr) {
        // As a finger's tap on the row's cell: the detail pane it opens
        // shows this row's track, not the one the mode before showed.
        AssetResID asset;
        if (m_dataSource->getRowAsset(first->table()->getListId(), row, asset)) {
            m_detailAsset = asset;
            first->setFocusAsset(asset);
        }
    }
    UIMessage tap(kUIMsgBrowserRowTapped);
    tap.set(UIKey::kSerial, first->getSerial());
    tap.set(UIKey::kSelectedRowId, row);
    tap.set(UIKey::kDataSetId, first->table() != nullptr ? first->table()->getListId() : 0);
    tap.set(UIKey::kFolder, first->isFolderRow(row));
    handleRowTapped(tap);
    // Set after the tap so that the first pane ends up current whichever pane the tap marked.
    setCurrentPane(0);
}

// The gear's state decides first, then the list left of the rightmost visible pane, then the
// mode's name. With panes 0 and 1 visible, pane 0 supplies the text; with pane 0 alone, the mode
// does.
void UIMediaBrowser::updatePaneHeader()
{
    if (m_paneHeader == nullptr) {
        return;
    }
    if (m_settingsButton != nullptr && m_settingsButton->isActive()) {
        m_paneHeader->setText("Preferences");
        return;
    }
    for (int i = paneCount() - 1; i >= 1; --i) {
        if (pane(i)->level() < kParked) {
            const String& text = pane(i - 1)->headerText();
            if (!text.isEmpty()) {
                // A long name (a recording's, a playlist's) ends in an
                // ellipsis on the header's one line.
                m_paneHeader->setText(
                    zo::vekit::fitOnOneLine(*m_paneHeader, text, m_paneHeader->getTextAreaSize().width));
                return;
            }
            // No list in front names itself: the mode does, not the list
            // of the mode before.
            break;
        }
    }
    m_paneHeader->setText(modeHeaderText(currentMode()));
}

// --- Per frame ---

void UIMediaBrowser::update(bool deckAAudible, bool deckBAudible, bool loadLocked)
{
    // The first call without a running animation arms the reveal and the next one carries it out,
    // so at least one update passes in between. The pending asset is cleared before revealAsset,
    // so a reveal set from inside that call is kept.
    if (!isPositionAnimating() && !m_pendingReveal.isNull()) {
        if (!m_revealArmed) {
            m_revealArmed = true;
        } else {
            const AssetResID asset = m_pendingReveal;
            m_pendingReveal = AssetResID();
            m_revealArmed = false;
            revealAsset(asset);
        }
    }
    const zo::vekit::UIRect& clip = getClipRect();
    // With y growing upwards, this means the browser's top edge is below the clip area. Panes are
    // not updated then, and queued taps wait for a later call.
    if (clip.size.height > 0.0f && getOrigin().y + getHeight() < clip.origin.y) {
        return;
    }
    for (UIMediaPane* p : m_panes) {
        if (p->level() < kParked) {
            p->update();
            if (isDetailKind(p->kind())) {
                p->markIdle(deckAAudible, deckBAudible, loadLocked ? 1 : 0);
            }
        }
    }
    // Handling a tap may queue none, but never re-enters the queue.
    zo::vekit::SimplePtrArray<UIMessage*> taps = std::move(m_queuedTaps);
    for (std::size_t i = 0; i < taps.size(); ++i) {
        processQueuedTap(*taps[i]);
    }
    taps.clear();
    if (m_preferences != nullptr && !m_preferences->isHidden()) {
        m_preferences->update();
    }

    const int mode = currentMode();
    // The search items go away once the first pane has been pushed to slot 3 or beyond, except in
    // streaming mode.
    const bool hideSearch = !m_panes.empty() && m_panes.front()->level() >= 3 && mode != UIMediaModeBar::kModeStreaming;
    hideItem(m_searchButton, hideSearch);
    hideItem(m_searchImage, hideSearch);
    if (isPhone()) {
        hideItem(m_searchIcon, hideSearch);
    }

    // Finishes a jump from History to a recording: switch to Recordings, tap the row there and
    // centre it. It waits for the tap queue to empty, and 0 means no row is pending.
    if (mode == UIMediaModeBar::kModeHistory && m_pendingRecordingRow != 0 && m_queuedTaps.empty()) {
        setMode(UIMediaModeBar::kModeRecordings, true, false);
        setBarMode(UIMediaModeBar::kModeRecordings);
        UIMediaPane* first = pane(0);
        if (first != nullptr) {
            UIMessage tap(kUIMsgBrowserRowTapped);
            tap.set(UIKey::kSerial, first->getSerial());
            tap.set(UIKey::kSelectedRowId, m_pendingRecordingRow);
            tap.set(UIKey::kDataSetId, first->table() != nullptr ? first->table()->getListId() : 0);
            tap.set(UIKey::kFolder, false);
            tap.set(UIKey::kSetByHardware, true);
            handleRowTapped(tap);
            first->centerRow(m_pendingRecordingRow, 0.0f);
        }
        m_pendingRecordingRow = 0;
    }
    if (m_refreshHistoryPane) {
        m_refreshHistoryPane = false;
        for (UIMediaPane* p : m_panes) {
            if (p->kind() == kKindSearchHistory) {
                p->showListKeepingScroll(0);
                break;
            }
        }
    }
    if (m_refreshStreamingMode) {
        m_refreshStreamingMode = false;
        if (mode == UIMediaModeBar::kModeStreaming) {
            setMode(UIMediaModeBar::kModeStreaming, false, false);
        }
    }
}

// Settles the panes after a slide. A serial of another item skips the placing, but parked panes
// are still hidden and the background is clipped again.
void UIMediaBrowser::animationFinished(int childSerial)
{
    const int index = paneIndexOfSerial(childSerial);
    if (index >= 0) {
        UIMediaPane* p = pane(index);
        // Placing the pane again at its own level snaps it to the slot, in case the geometry
        // changed during the slide.
        placePane(index, p->level(), false);
        const float width = paneSize().width + kPaneOverlap;
        // A pane that was widened for the search returns to the normal width once the search is
        // over.
        if (!m_searchActive && p->getWidth() > width) {
            p->setOriginAndSize(p->getOrigin(), Size<float>(width, paneHeight()));
        }
    }
    for (UIMediaPane* p : m_panes) {
        p->setHidden(p->level() >= kParked);
    }
    // On a tablet in search, the first pane is stretched to meet pane 1 when that one stops: from
    // a search slot at 100 to a pane at 600 it becomes 500 plus kPaneOverlap wide.
    if (m_searchActive && !isPhone() && index == 1) {
        UIMediaPane* first = pane(0);
        const UIPoint searchOrigin = paneOrigin(1, 0);
        const float width = pane(1)->getOrigin().x - searchOrigin.x + kPaneOverlap;
        first->setOriginAndSize(searchOrigin, Size<float>(width, first->getHeight()));
    }
    clipBackground();
}

void UIMediaBrowser::showAssetDetail(int after, const AssetResID& asset)
{
    const int detail = ensurePane(after, kKindTrackDetail);
    UIMediaPane* p = pane(detail);
    if (detail > 0) {
        p->setFocusAsset(asset);
        if (m_dataSource != nullptr) {
            // The list shown so far is released before its id is replaced; afterwards the pane no
            // longer holds that id.
            if (p->table() != nullptr) {
                m_dataSource->releaseList(p->table()->getListId());
            }
            p->resetList(m_dataSource->createRecommendList(asset));
        }
        p->markDetailLoaded();
        p->setListEditFlags(0);
    }
    const bool tablet = !isPhone();
    // With the detail pane at index 3, panes 0 and 1 go to slot 2, pane 2 to slot 3 and the detail
    // pane to slot 4. With it at index 1, pane 0 keeps its slot.
    if (tablet && detail > 1) {
        for (int i = 0; i <= detail - 2; ++i) {
            placePane(i, 2, true);
        }
        placePane(detail - 1, 3, true);
    }
    placePane(detail, 4, true);
    retirePanes(detail + 1, true);
    // retirePanes may have left the first pane current on a tablet, so the mark is moved
    // explicitly here.
    if (tablet) {
        markLastVisiblePaneCurrent();
    } else {
        setCurrentPane(detail);
    }
    m_detailAsset = asset;
    UIMessage info(kUIMsgShowTrackInfo);
    info.set(UIKey::kResourceId, asset.resid);
    info.set(UIKey::kResourceType, asset.restype);
    sendMessage(info);
}

// A pane in slot 1 means the search is showing; leaving it is requested by message and no pane is
// popped. Otherwise the mark moves one pane left before popPane does the rest, which also runs
// when pane 0 is current.
void UIMediaBrowser::goBack()
{
    for (UIMediaPane* p : m_panes) {
        if (p->level() == 1) {
            sendMessage(UIMessage(kUIMsgExitSearch));
            return;
        }
    }
    const int current = currentPaneIndex();
    if (current >= 1) {
        pane(current)->clearSelection();
        setCurrentPane(current - 1);
    }
    popPane();
}

// The pane at index itself keeps its list. The panes' content marks stay set, so they have to be
// retired or refilled before another call, or the same lists are released again.
void UIMediaBrowser::releaseListsRightOf(int index)
{
    if (m_dataSource == nullptr) {
        return;
    }
    for (int i = index + 1; i < paneCount(); ++i) {
        UIMediaPane* p = pane(i);
        if (p->hasContent() && p->table() != nullptr) {
            m_dataSource->releaseList(p->table()->getListId());
        }
    }
}

// Opens a chain of kind 4 panes, where each path entry is the row selected in one pane and opened
// in the next. On a tablet outside Library, {3, 7} selects row 3 in the root at slot 2, shows its
// children at slot 3 with row 7 selected, and that row's children at slot 4.
void UIMediaBrowser::navigateToPath(const std::vector<int>& path)
{
    // The list ids are gathered before ensurePane reconfigures the panes. Clearing the current
    // marks lets retirePanes park any pane left over at the end.
    std::vector<int> released;
    for (UIMediaPane* p : m_panes) {
        if (p->hasContent() && p->table() != nullptr) {
            released.push_back(p->table()->getListId());
        }
        p->setHasContent(false);
        p->setCurrent(false);
    }
    if (m_dataSource != nullptr) {
        for (int list : released) {
            m_dataSource->releaseList(list);
        }
    }
    const bool tablet = !isPhone();
    const int mode = currentMode();
    const bool library = mode == UIMediaModeBar::kModeLibrary;
    int last = -1;
    if (library) {
        last = ensurePane(-1, kKindLocalCategories);
        pane(last)->selectRow(8);
        pane(last)->setListEditFlags(0);
        pane(last)->setHasContent(true);
        placePane(last, 2, true);
    }
    const int group = ensurePane(last, 4);
    pane(group)->showList(8);
    if (!path.empty()) {
        pane(group)->selectRow(path[0]);
    }
    pane(group)->setListEditFlags(5);
    int level = 2;
    if (tablet && library) {
        // In Library the category pane already holds slot 2, so the root takes slot 4 for an empty
        // path, 3 for one entry and 2 for longer ones.
        level = path.size() == 1 ? 3 : path.empty() ? 4 : 2;
    }
    placePane(group, level, true);
    last = group;
    for (std::size_t j = 0; j < path.size(); ++j) {
        const int previousList = pane(last)->table() != nullptr ? pane(last)->table()->getListId() : 0;
        const int next = ensurePane(last, 4);
        UIMediaPane* p = pane(next);
        p->showChildList(previousList, path[j]);
        if (j + 1 < path.size()) {
            p->selectRow(path[j + 1]);
        }
        p->setListEditFlags(5);
        p->updateEditAvailability();
        p->setHasContent(true);
        const std::size_t remaining = path.size() - j;
        placePane(next, tablet ? (remaining == 2 ? 3 : remaining < 2 ? 4 : 2) : 2, true);
        last = next;
    }
    // Outside Library an empty path would leave the root alone, so a pane without a list of its
    // own is placed beside it.
    if (!library && path.empty()) {
        const int extra = ensurePane(last, 4);
        pane(extra)->setListEditFlags(5);
        pane(extra)->setHasContent(true);
        placePane(extra, 4, true);
        last = extra;
    }
    // The header is worked out from the levels, so it follows the parking; saving comes last to
    // record the finished chain and its current pane.
    retirePanes(last + 1, true);
    updatePaneHeader();
    markLastVisiblePaneCurrent();
    saveModePanes();
}

// Returns to a freshly built Library. The taps are dropped first, because on a tablet setMode does
// not open a first row while any are queued. It runs without animate, so no saved panes come back,
// and the saved ones are then forgotten.
void UIMediaBrowser::reset()
{
    m_queuedTaps.clear();
    retirePanes(0, false);
    setMode(UIMediaModeBar::kModeLibrary, false, false);
    setBarMode(UIMediaModeBar::kModeLibrary);
    forgetModePanes();
}

} // namespace zo::kesk
