/*
 * Runs a screen of two decks that moves between three layouts, slides a media browser up from
 * below and a control drawer in from the left. The constructor makes the widgets from one layout
 * file, rebuildDecks matches the deck views to the session's decks, and updateTick drives flashes,
 * glows and child updates. A slide starts in one method and is completed in animationFinished,
 * which tells decks, browser and drawer apart by serial number. The current layout, the two open
 * flags and the drawer's bounce state are what these methods share. The y axis points up, so a
 * closed browser lies below the frame.
 */
#include "app/ui/frames/UIDeckFramePhone.h"

#include <algorithm>
#include <cmath>

#include "app/ui/browser/UIMediaBrowserPhone.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UIControlBtnGroup.h"
#include "app/ui/deck/UIControlDrawer.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/frames/DeckFrameParams.h"
#include "app/ui/frames/IDeckFrameSession.h"
#include "app/ui/panels/FindLayoutChild.h"
#include "core/audio/plot/PlotStream.h"
#include "core/session/IdSetDifference.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIAnimationParams.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIItem;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;
using namespace deck_frame;

namespace {

// Durations are in seconds. This one also serves for the display mode change that goes with a
// layout slide.
constexpr float kLayoutSlideSeconds = 0.18f; // layout changes
constexpr float kBrowserSeconds = 0.25f;
// Used when setSideDisplayMode gets a tag, so that this frame takes part in the animation as its
// delegate.
constexpr float kSwipeNominalSeconds = 0.15f;
constexpr float kResetHoldSeconds = 2.0f;
constexpr float kDrawerPeek = 14.0f; // points of a closing drawer left on screen
// A flash jumps to this opacity and fades to 0.
constexpr float kFlashAlpha = 0.6f;
constexpr float kPlayFlashSeconds = 0.6f;
constexpr float kEndFlashSeconds = 0.3f;

// Lets callers pass widgets that the layout does not contain; a null item is skipped.
template <typename T> void hide(T* item, bool hidden)
{
    if (item != nullptr) {
        item->setHidden(hidden);
    }
}

} // namespace

// A layout file that fails to load is logged and construction goes on, so widget pointers may stay
// null and the methods test them. The order matters: the layout makes the children, findWidgets
// looks them up, and the steps after it use what was found. Deck views are not made here but in
// rebuildDecks.
UIDeckFramePhone::UIDeckFramePhone(IDeckFrameSession& session)
    : UIDeckFrameBase(session)
{
    for (auto [layout, file] : { std::pair { &m_layoutA, kLayoutFileA }, std::pair { &m_layoutB, kLayoutFileB },
             std::pair { &m_layoutMiddle, kLayoutFileMiddle } }) {
        // The try is inside the loop so that one bad file does not keep the remaining ones from
        // loading.
        try {
            layout->load(String(file));
        } catch (const std::exception& error) {
            zo::logger::Logger::instance().logf("%s: %s\n", file, error.what());
        }
    }
    // Layout A alone creates the child widgets. The layouts are later applied to those same
    // children to rearrange them.
    try {
        m_layoutA.instantiate(this);
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("%s: %s\n", kLayoutFileA, error.what());
    }
    findWidgets();

    auto* browser = new UIMediaBrowserPhone();
    m_browser = browser;
    addChild(browser);
    giveBrowserDataSource();

    // The button shows up only when the feature toggle is on, and its hold is timed by the
    // checkHold call in updateTick.
    if (m_resetButton != nullptr) {
        m_resetButton->setHidden(!zo::vekit::FeatureToggle(kFeatureHardwareEmulationOverlay));
        m_resetButton->setHoldTime(kResetHoldSeconds);
    }
    if (!isFastDeviceForPhoneFrame()) {
        // Less fill on slow devices; never shown again.
        hide(m_deckBackground, true);
    }
    // Added before the decks exist, the browser would end up beneath them; rebuildDecks therefore
    // repeats the raising after it adds deck views.
    bringChildToFront(browser);
    m_layoutSwipeAllowed = isFastDeviceForPhoneLayout();
    setupCrossfader();

    // Starts in the middle layout. m_currentLayout points at one of this object's own members, and
    // the comparisons elsewhere are by address.
    m_currentLayout = &m_layoutMiddle;
    m_layoutMiddle.applyLayout(this);
    relayoutAnimated(0.0f, zo::vekit::UIAnimation::kEaseInOut);
}

UIDeckFramePhone::~UIDeckFramePhone() = default;

// Must run after layout A is instantiated, since it looks up children by name.
void UIDeckFramePhone::findWidgets()
{
    const char* file = kLayoutFileA;
    m_topButtons = findLayoutChild<UIControlBtnGroup>(this, "btngrouptop", file);
    m_bottomButtons = findLayoutChild<UIControlBtnGroup>(this, "btngroupbottom", file);
    m_crossfader = findLayoutChild<zo::vekit::UISlider>(this, "xslider", file);
    m_scrollButton = findLayoutChild<zo::vekit::UIButton>(this, "scrollbtn", file);
    m_drawer = findLayoutChild<UIControlDrawer>(this, "controldrawer", file);
    m_deckShadow = findLayoutChild<zo::vekit::UIStretchImage>(this, "deckdropshadow", file);
    m_slideToA = findLayoutChild<zo::vekit::UIButton>(this, "slidetoAbtn", file);
    m_slideToMiddle = findLayoutChild<zo::vekit::UIButton>(this, "slidetomidbtn", file);
    m_slideToB = findLayoutChild<zo::vekit::UIButton>(this, "slidetoBbtn", file);
    m_glowA = findLayoutChild<zo::vekit::UIImage>(this, "glowa", file);
    m_glowAB = findLayoutChild<zo::vekit::UIImage>(this, "glowab", file);
    m_glowB = findLayoutChild<zo::vekit::UIImage>(this, "glowb", file);
    m_playFlashA = findLayoutChild<zo::vekit::UIImage>(this, "playa", file);
    m_playFlashB = findLayoutChild<zo::vekit::UIImage>(this, "playb", file);
    m_endFlashA = findLayoutChild<zo::vekit::UIImage>(this, "enda", file);
    m_endFlashB = findLayoutChild<zo::vekit::UIImage>(this, "endb", file);
    // The beat flashes fade in every frame for a moment on each beat: those
    // frames redraw their small areas only.
    for (zo::vekit::UIImage* flashImage : { m_playFlashA, m_playFlashB, m_endFlashA, m_endFlashB }) {
        if (flashImage != nullptr) {
            flashImage->setRedrawnEveryFrame(true);
        }
    }
    m_deckBackground = findLayoutChild<zo::vekit::UIImage>(this, "deckbg", file);
    m_drawerTab = findLayoutChild<zo::vekit::UIImage>(this, "drawertab", file);
    m_beatPosition = findLayoutChild<zo::vekit::UITextLabel>(this, "beatpos", file);
    m_automaticModeSign = findLayoutChild<zo::vekit::UITextLabel>(this, "automode", file);
    // Starts hidden until the automatic mode is shown, and takes no touches so that it cannot
    // block what lies under it.
    if (m_automaticModeSign != nullptr) {
        m_automaticModeSign->setHidden(true);
        m_automaticModeSign->setTouchable(false);
    }
    UIItem* reset = nullptr;
    if (findChildByName(String("reset"), reset)) {
        m_resetButton = dynamic_cast<zo::vekit::UIButton*>(reset);
    }
}

// The value runs from -1 to 1 with 0 as both the centre and the default. Without a slider in the
// layout nothing is set up.
void UIDeckFramePhone::setupCrossfader()
{
    if (m_crossfader == nullptr) {
        return;
    }
    m_crossfader->setRange(-1.0f, 1.0f);
    // Within 0.075 of the travel either side of the centre reads as the centre.
    m_crossfader->m_detentEnabled = true;
    m_crossfader->m_defaultValue = 0.0f;
    // Momentum needs the updateMomentum call that updateTick makes.
    m_crossfader->m_momentum = true;
    m_crossfader->m_handOver = true;
}

void UIDeckFramePhone::setup()
{
    zo::vekit::UIBaseFrame::setup();
}

// Returns the address of a member, or null for an unknown id, which applyLayout and slideToLayout
// both accept.
zo::kesk::Resource* UIDeckFramePhone::layoutForId(int layoutId)
{
    switch (layoutId) {
    case kLayoutA:
        return &m_layoutA;
    case kLayoutMiddle:
        return &m_layoutMiddle;
    case kLayoutB:
        return &m_layoutB;
    default:
        return nullptr;
    }
}

// Null gives 0, meaning no layout. A pointer that is neither null, A nor B counts as the middle
// layout.
int UIDeckFramePhone::idOfLayout(const zo::kesk::Resource* layout) const
{
    return layout == &m_layoutA ? kLayoutA : layout == &m_layoutB ? kLayoutB : layout == nullptr ? 0 : kLayoutMiddle;
}

int UIDeckFramePhone::currentLayoutId() const
{
    return idOfLayout(m_currentLayout);
}

int UIDeckFramePhone::returnLayoutId() const
{
    return idOfLayout(m_returnLayout);
}

// An id other than A or B gives the middle button.
zo::vekit::UIButton* UIDeckFramePhone::slideButton(int layoutId) const
{
    return layoutId == kLayoutA ? m_slideToA : layoutId == kLayoutB ? m_slideToB : m_slideToMiddle;
}

zo::vekit::UIImage* UIDeckFramePhone::glow(int index) const
{
    return index == 0 ? m_glowA : index == 1 ? m_glowAB : m_glowB;
}

void UIDeckFramePhone::applyLayout(zo::kesk::Resource* layout)
{
    if (layout != nullptr) {
        layout->applyLayout(this);
    }
}

// Places the children whose position depends on whether they are open. With the frame at x 0 and a
// drawer 200 wide, the open drawer is centred at 100 and the closed one at -100, just off the left
// edge.
void UIDeckFramePhone::layoutContents()
{
    const UIPoint o = getOrigin();
    const Size<float> size = getSize();
    if (m_browser != nullptr) {
        // Parked once the frame has its size (it is built before it is sized).
        if (m_browserParked && size.width > 0 && size.height > 0) {
            m_browser->setOriginAndSize(UIPoint(o.x, o.y - size.height), size);
            m_browserParked = false;
        }
        // Drawn and hit only inside the frame while it slides.
        m_browser->setClipRect(zo::vekit::UIRect(o, size));
    }
    if (m_drawer != nullptr) {
        const float width = m_drawer->getWidth();
        // A drawer in motion gets a new target instead of a new origin, so the running animation
        // continues and ends at the right place in the resized frame. The target has no peek, even
        // during the closing bounce.
        if (m_drawer->positionAnimation() != nullptr) {
            const float x = m_drawerOpen ? o.x + width / 2 : o.x - width / 2;
            m_drawer->updateAnimationTarget(UIPoint(x, m_drawer->getCenter().y), m_drawer->getSize());
        } else {
            m_drawer->setOrigin(UIPoint(m_drawerOpen ? o.x : o.x - width, o.y));
        }
    }
}

// Shows or hides both decks whatever the layout, so a caller that wants the other side hidden must
// call hideDecksOffLayout afterwards. The drawer follows its own position: a closing one that
// still reaches 14 points into the frame stays visible.
void UIDeckFramePhone::setDecksVisible(const bool& visible)
{
    for (UIBaseDeck* deck : m_decks) {
        deck->setHidden(!visible);
    }
    hide(m_topButtons, !visible);
    hide(m_bottomButtons, !visible);
    hide(m_crossfader, !visible);
    if (m_drawer != nullptr) {
        if (visible && m_drawerOpen) {
            m_drawer->setHidden(false);
        } else {
            // Hidden when no more than 2 points of it reach into the frame.
            m_drawer->setHidden(getOrigin().x + 2 > m_drawer->getOrigin().x + m_drawer->getWidth());
        }
    }
    // Has to come after the drawer's hidden state is settled, because the tab is derived from it.
    showDrawerTabForDrawer();
    // Without this test a slow device would get back the background that the constructor hid.
    if (isFastDeviceForPhoneFrame()) {
        hide(m_deckBackground, !visible);
    }
}

// The tab stands in for a hidden drawer: it shows when there is a drawer and that drawer is
// hidden. Call this after every change to the drawer's hidden state.
void UIDeckFramePhone::showDrawerTabForDrawer()
{
    if (m_drawerTab != nullptr) {
        m_drawerTab->setHidden(m_drawer == nullptr || !m_drawer->isHidden());
    }
}

// A nonzero tag makes this frame the animation's delegate and identifies the change in its
// callbacks; with tag 0 the change runs without a delegate. Decks on the other side and decks that
// are not track decks are left alone.
void UIDeckFramePhone::setSideDisplayMode(int side, int mode, int tag)
{
    for (UIBaseDeck* deck : m_decks) {
        UITrackDeck* track = deck->asTrackDeck();
        if (deck->deckPosition() != side || track == nullptr) {
            continue;
        }
        if (tag != 0) {
            track->setDisplayMode(mode, this, tag, kSwipeNominalSeconds);
        } else {
            track->setDisplayMode(mode, nullptr, 0, kLayoutSlideSeconds);
        }
    }
}

// Grid editing and the touchable FX and EQ buttons belong to a deck shown full. In layout A side 0
// keeps them and side 1 loses them; in the middle layout both lose them. It reads m_currentLayout,
// so set that first.
void UIDeckFramePhone::updateSideControls()
{
    UITrackDeck* sides[2] = { nullptr, nullptr };
    for (UIBaseDeck* deck : m_decks) {
        // Keeps the position within the two-element array.
        if (deck->deckPosition() == 0 || deck->deckPosition() == 1) {
            sides[deck->deckPosition()] = deck->asTrackDeck();
        }
    }
    if (m_currentLayout != &m_layoutA && sides[0] != nullptr) {
        sides[0]->setGridEditMode(false, false);
    }
    if (m_currentLayout != &m_layoutB && sides[1] != nullptr) {
        sides[1]->setGridEditMode(false, false);
    }
    if (m_topButtons != nullptr) {
        m_topButtons->setFxEqTouchable(m_currentLayout == &m_layoutA);
    }
    if (m_bottomButtons != nullptr) {
        m_bottomButtons->setFxEqTouchable(m_currentLayout == &m_layoutB);
    }
}

// Works by flushing the plot requests of the decks on the given side; slideToLayout uses it for
// the deck about to leave the screen.
void UIDeckFramePhone::cancelTouchesOfSide(int side)
{
    for (UIBaseDeck* deck : m_decks) {
        if (deck->deckPosition() == side) {
            deck->flushPlotRequests();
        }
    }
}

void UIDeckFramePhone::relayoutTrackDecks(bool immediate)
{
    for (UIBaseDeck* deck : m_decks) {
        if (UITrackDeck* track = deck->asTrackDeck()) {
            track->relayout(immediate);
        }
    }
}

// A return layout takes precedence over the requested id: with the middle layout stored there,
// pressing the button for A leads to the middle. The stored return layout is read here and not
// cleared.
void UIDeckFramePhone::slideToLayout(const int& layoutId)
{
    // Sets the panel flag for the duration of the slide; animationFinished clears it again.
    Command lock(kCmdSetPanelFlag);
    lock.setParam(CommandKey::kEnable, true);
    handleDeckCommand(lock);
    if (layoutId == kLayoutA) {
        cancelTouchesOfSide(1);
    } else if (layoutId == kLayoutB) {
        cancelTouchesOfSide(0);
    }
    // Both decks must be visible while they slide. The one outside the new layout is hidden in
    // animationFinished.
    setDecksVisible(true);
    zo::kesk::Resource* target = m_returnLayout != nullptr ? m_returnLayout : layoutForId(layoutId);
    // An unknown id without a return layout keeps the current layout, which is then simply applied
    // again.
    if (target != nullptr) {
        m_currentLayout = target;
    }
    applyLayout(m_currentLayout);
    relayoutAnimated(kLayoutSlideSeconds, zo::vekit::UIAnimation::kEaseInOut);
    relayoutTrackDecks(false);
    // The display modes follow the layout actually applied, so a return
    // layout equal to the button's own layout still shows its deck full.
    setSideDisplayMode(0, m_currentLayout == &m_layoutA ? kModeFull : kModeMini, 0);
    setSideDisplayMode(1, m_currentLayout == &m_layoutB ? kModeFull : kModeMini, 0);
    // Marks the swipe as completed, so that no half-finished swipe remains beside the layout just
    // chosen.
    m_swipeProgress = 1;
    m_swipeDone = true;
    m_touchReturnLayoutId = 0;
    updateSideControls();
}

// Layout A hides the deck at position 1, layout B the one at position 0, and the middle layout
// hides neither. Decks that belong to the layout are shown, so this also undoes an earlier hiding.
void UIDeckFramePhone::hideDecksOffLayout()
{
    for (UIBaseDeck* deck : m_decks) {
        const bool off = (m_currentLayout == &m_layoutA && deck->deckPosition() == 1)
            || (m_currentLayout == &m_layoutB && deck->deckPosition() == 0);
        deck->setHidden(off);
    }
}

// The flags argument is ignored here. The decks stay visible while the browser slides over them;
// browserAnimationEnded hides them once it covers the frame.
void UIDeckFramePhone::openBrowser(int)
{
    for (UIBaseDeck* deck : m_decks) {
        deck->flushPlotRequests();
    }
    Command lock(kCmdSetPanelFlag);
    lock.setParam(CommandKey::kEnable, true);
    handleDeckCommand(lock);
    if (m_browser == nullptr) {
        return;
    }
    m_browser->setHidden(false);
    m_browser->sendTrackListState();
    zo::vekit::UIAnimationParams params;
    params.targetCenter = getCenter();
    params.targetSize = getSize();
    params.easing = zo::vekit::UIAnimation::kEaseInOut;
    params.duration = kBrowserSeconds;
    m_browser->animateFrameWithParams(params, nullptr);
    // browserAnimationEnded reads this flag to tell an ended opening from an ended closing.
    m_phoneBrowserOpen = true;
}

// Clears the panel flag at the start, not at the end of the slide, and shows the decks at once
// because the browser uncovers them as it moves down. The browser itself is hidden in
// browserAnimationEnded.
void UIDeckFramePhone::closeBrowser()
{
    Command unlock(kCmdSetPanelFlag);
    unlock.setParam(CommandKey::kEnable, false);
    handleDeckCommand(unlock);
    if (m_browser != nullptr) {
        zo::vekit::UIAnimationParams params;
        params.targetCenter = UIPoint(getCenter().x, getCenter().y - getHeight());
        params.targetSize = getSize();
        params.easing = zo::vekit::UIAnimation::kEaseInOut;
        params.duration = kBrowserSeconds;
        m_browser->animateFrameWithParams(params, nullptr);
        m_browser->setSearchActive(false);
        m_browser->closeTextEntry();
    }
    m_phoneBrowserOpen = false;
    // The order counts: the first call shows both decks, the second hides the one the layout
    // leaves out.
    setDecksVisible(true);
    hideDecksOffLayout();
    // Sent after the open flag is cleared and the search is ended, so the state goes out for the
    // closing browser.
    if (m_browser != nullptr) {
        m_browser->sendTrackListState();
    }
}

// Moves the drawer sideways only, keeping its height on screen and its size. When it arrives,
// animationFinished calls finishDrawerBounceStep.
void UIDeckFramePhone::animateDrawerTo(float centreX, float seconds)
{
    if (m_drawer == nullptr) {
        return;
    }
    zo::vekit::UIAnimationParams params;
    params.targetCenter = UIPoint(centreX, m_drawer->getCenter().y);
    params.targetSize = m_drawer->getSize();
    params.easing = zo::vekit::UIAnimation::kEaseInOut;
    params.duration = seconds;
    m_drawer->animateFrameWithParams(params, nullptr);
}

// Starts the closing bounce. With the frame at x 0 and a width of 200 the first target is centre
// -86, which leaves the right edge at 14. State 12 then makes finishDrawerBounceStep carry on from
// there.
void UIDeckFramePhone::closeDrawer()
{
    if (m_drawer == nullptr) {
        return;
    }
    animateDrawerTo(getOrigin().x - m_drawer->getWidth() / 2 + kDrawerPeek, 0.1f);
    m_drawerOpen = false;
    m_drawerHintState = 12;
    m_drawer->setHidden(false);
    showDrawerTabForDrawer();
}

// Does nothing while the browser is open. Setting the idle state drops a closing bounce that is
// under way, whose next step would otherwise pull the drawer shut again.
void UIDeckFramePhone::openDrawer(int tab)
{
    if (m_drawer == nullptr || m_phoneBrowserOpen) {
        return;
    }
    m_drawer->selectTab(tab);
    m_drawer->setHidden(false);
    animateDrawerTo(getOrigin().x + m_drawer->getWidth() / 2, kDrawerSeconds);
    m_drawerHintState = kDrawerIdle;
    // The command is sent on the change from closed to open, not when another tab is picked in an
    // open drawer.
    if (!m_drawerOpen) {
        m_drawerOpen = true;
        Command found(kCmdUserFoundDrawer);
        handleDeckCommand(found);
    }
    showDrawerTabForDrawer();
}

// With the browser closed the wish is remembered and carried out by browserAnimationEnded, after
// the slide has finished.
void UIDeckFramePhone::openPreferences()
{
    if (m_browser == nullptr) {
        return;
    }
    if (m_phoneBrowserOpen) {
        m_browser->openPreferences();
        return;
    }
    m_openPrefsAfterBrowserOpen = true;
    openBrowser(0);
}

// Each finished drawer animation advances the closing bounce by one step: from the peek to closed
// (12), out to the peek (13), closed again (14), then hidden (15) and back to rest (11). With the
// 0.1 seconds from closeDrawer the moves take 0.5 seconds in total. The caller makes sure that
// there is a drawer.
void UIDeckFramePhone::finishDrawerBounceStep()
{
    const float closedX = getOrigin().x - m_drawer->getWidth() / 2;
    switch (m_drawerHintState) {
    // At rest, the end of any other drawer animation leaves the drawer visible only if it is open.
    case 11:
        m_drawer->setHidden(!m_drawerOpen);
        showDrawerTabForDrawer();
        break;
    case 12:
        animateDrawerTo(closedX, 0.15f);
        m_drawerHintState = 13;
        break;
    case 13:
        animateDrawerTo(closedX + kDrawerPeek, 0.1f);
        m_drawerHintState = 14;
        break;
    case 14:
        animateDrawerTo(closedX, 0.15f);
        m_drawerHintState = 15;
        break;
    case 15:
        m_drawer->setHidden(true);
        showDrawerTabForDrawer();
        m_drawerHintState = 11;
        break;
    default:
        break;
    }
}

// Hands over a message that was held back until a deck settled. A missing deck id counts as 0, and
// a message for a deck that no longer exists is dropped.
void UIDeckFramePhone::deliverPendingDeckMessage()
{
    if (m_pendingDeckMessage == nullptr) {
        return;
    }
    // Moving the message out first empties the member, so a nested call during delivery returns
    // early and the message is not delivered twice.
    const std::unique_ptr<UIMessage> message = std::move(m_pendingDeckMessage);
    const int deckId = intParam(*message, UIKey::kDeckId, 0);
    if (UIBaseDeck* deck = findDeck(deckId)) {
        if (UITrackDeck* track = deck->asTrackDeck()) {
            track->forgetSidePanes();
        }
        deck->handleEngineMessage(*message);
    }
    updatePaneButtons(deckId);
}

// Completes an opening or a closing according to m_phoneBrowserOpen, which was set when the slide
// began. The caller makes sure that there is a browser.
void UIDeckFramePhone::browserAnimationEnded()
{
    m_browser->relayoutPanes();
    m_browser->resetLoadSliders();
    // True when the browser has ended below the frame: with origin y 0 and height 800 its centre
    // is then -400, against 400 when open.
    if (m_browser->getCenter().y < getOrigin().y) {
        m_browser->closePreferences();
        m_browser->setSearchActive(false);
    }
    if (m_phoneBrowserOpen) {
        // The drawer goes fully off the left edge before setDecksVisible, which judges it by
        // position and would otherwise leave a reaching drawer visible.
        if (m_drawer != nullptr) {
            m_drawer->setCenter(UIPoint(getOrigin().x - m_drawer->getWidth() / 2, m_drawer->getCenter().y));
        }
        setDecksVisible(false);
        Command shown(kCmdSetControlFlagB);
        shown.setParam(CommandKey::kEnable, true);
        handleDeckCommand(shown);
        if (m_openPrefsAfterBrowserOpen) {
            m_browser->openPreferences();
            m_openPrefsAfterBrowserOpen = false;
        }
    } else {
        m_browser->setHidden(true);
        m_browser->sendTrackListState();
        Command shown(kCmdSetControlFlagB);
        shown.setParam(CommandKey::kEnable, false);
        handleDeckCommand(shown);
        m_browser->settleAfterClose();
    }
    // A drawer requested for after the browser's slide comes in now; the flag is cleared so that
    // it happens once.
    if (m_openDrawerAfterBrowser && m_drawer != nullptr) {
        const UIPoint o = getOrigin();
        zo::vekit::UIAnimationParams params;
        params.targetCenter = UIPoint(o.x + m_drawer->getWidth() / 2, o.y + m_drawer->getHeight() / 2);
        params.targetSize = m_drawer->getSize();
        params.easing = zo::vekit::UIAnimation::kEaseInOut;
        params.duration = kBrowserSeconds;
        m_drawer->animateFrameWithParams(params, nullptr);
        m_drawer->setHidden(false);
        m_drawerOpen = true;
        m_openDrawerAfterBrowser = false;
    }
}

// Several children may be sliding, so each part checks the serial of the one that ended. The panel
// flag set by slideToLayout or openBrowser is cleared at the end whichever child it was.
void UIDeckFramePhone::animationFinished(int childSerial)
{
    bool deckSettled = false;
    // Walks a copy, so the loop stays valid if a call inside it changes m_decks.
    for (UIBaseDeck* deck : std::vector<UIBaseDeck*>(m_decks)) {
        if (deck->getSerial() != childSerial) {
            continue;
        }
        deck->relayoutAnimated(0.0f, zo::vekit::UIAnimation::kEaseInOut);
        UIMessage settled(kUIMsgDeckSettled);
        settled.set(UIKey::kDeckId, deck->getId());
        session().postDeferredUIMessage(settled, 1, true);
        deckSettled = true;
    }
    // Runs after the loop, when the settled deck has its final layout, and before the held message
    // reaches its deck.
    if (deckSettled) {
        hideDecksOffLayout();
        deliverPendingDeckMessage();
    }
    if (m_browser != nullptr && childSerial == m_browser->getSerial()) {
        browserAnimationEnded();
    }
    if (m_drawer != nullptr && childSerial == m_drawer->getSerial()) {
        finishDrawerBounceStep();
    }
    Command unlock(kCmdSetPanelFlag);
    unlock.setParam(CommandKey::kEnable, false);
    handleDeckCommand(unlock);
}

// Keeps the views of decks that still exist, adds missing ones and removes the rest. With old ids
// 1 and 2 and new ids 2 and 3, view 2 is kept, 3 is created and 1 is removed.
void UIDeckFramePhone::rebuildDecks()
{
    std::vector<uint32_t> oldIds;
    for (UIBaseDeck* deck : m_decks) {
        oldIds.push_back(static_cast<uint32_t>(deck->getId()));
    }
    std::vector<uint32_t> newIds;
    DeckFrameDeckInfo info;
    for (int index = 0; session().getDeckInfo(index, info); ++index) {
        // A skipped deck is not in newIds, so a view whose deck has moved to a position above 1 is
        // removed below.
        if (info.position > 1) {
            continue; // the phone shows two decks
        }
        newIds.push_back(static_cast<uint32_t>(info.deckId));
        UIBaseDeck* deck = findDeck(info.deckId);
        // Worked out before a missing view is created, so a new deck counts as showing a different
        // track and its plots start hidden.
        const bool sameTrack
            = deck != nullptr && deck->asTrackDeck() != nullptr && deck->asTrackDeck()->track() == info.asset;
        if (deck == nullptr) {
            auto* track = new UITrackDeck();
            track->setId(info.deckId);
            track->setDisplayMode(m_currentLayout == &m_layoutMiddle ? kModeMini : kModeFull, nullptr, 0, 0.0f);
            track->setDelegate(this);
            track->setName(String(info.position != 0 ? "deckb" : "decka"));
            track->setDeckPosition(info.position);
            if (UIControlBtnGroup* group = info.position == 0 ? m_topButtons : m_bottomButtons) {
                // A group taken over from another deck must not keep that deck's lit play state.
                if (group->getId() != info.deckId) {
                    group->setPlayActive(false);
                }
                group->setId(info.deckId);
                group->setAnalysisProgress(false, 0.0f);
            }
            addChild(track);
            m_decks.push_back(track);
            deck = track;
        }
        if (UITrackDeck* track = deck->asTrackDeck()) {
            showDeckPlotsSoon(*track, info.asset, sameTrack);
        }
    }
    // diffSortedIdSets needs both lists in ascending order, while decks arrive in list or session
    // order.
    std::sort(oldIds.begin(), oldIds.end());
    std::vector<uint32_t> sortedNew = newIds;
    std::sort(sortedNew.begin(), sortedNew.end());
    std::vector<uint32_t> vanished;
    std::vector<uint32_t> added;
    diffSortedIdSets(oldIds, sortedNew, vanished, added);
    for (uint32_t id : vanished) {
        if (UIBaseDeck* deck = findDeck(static_cast<int>(id))) {
            // The pointer leaves the list before the child leaves the frame, so m_decks does not
            // hold a view that is no longer a child.
            m_decks.erase(std::find(m_decks.begin(), m_decks.end(), deck));
            removeChild(deck);
        }
    }
    for (UIBaseDeck* deck : std::vector<UIBaseDeck*>(m_decks)) {
        refreshDeckTrack(deck->getId());
    }
    // A rebuild never moves the browser or the drawer.
    const UIPoint browserCentre = m_browser != nullptr ? m_browser->getCenter() : UIPoint();
    const UIPoint drawerCentre = m_drawer != nullptr ? m_drawer->getCenter() : UIPoint();
    applyLayout(m_currentLayout);
    relayoutAnimated(0.0f, zo::vekit::UIAnimation::kEaseInOut);
    // Applying the layout has moved both, so their centres are put back. One that is animating is
    // left to its animation.
    if (m_browser != nullptr && m_browser->positionAnimation() == nullptr) {
        m_browser->setCenter(browserCentre);
    }
    if (m_drawer != nullptr && m_drawer->positionAnimation() == nullptr) {
        m_drawer->setCenter(drawerCentre);
    }
    // Each item is raised above the one before it, so the order of this list is the stacking
    // order: the browser covers the drawer, and the beat position lies on top.
    for (UIItem* item : std::initializer_list<UIItem*> { m_scrollButton, m_glowA, m_glowAB, m_glowB, m_deckShadow,
             m_drawerTab, m_drawer, m_browser, m_beatPosition }) {
        if (item != nullptr) {
            bringChildToFront(item);
        }
    }
}

// Reads the pane states from the deck itself and passes them on as two messages, so the buttons
// match the deck even after its panes changed without a tap. An unknown id does nothing.
void UIDeckFramePhone::updatePaneButtons(int deckId)
{
    UIBaseDeck* deck = findDeck(deckId);
    if (deck == nullptr) {
        return;
    }
    UIMessage fx(kUIMsgFxPaneState);
    fx.set(UIKey::kDeckId, deckId);
    fx.set(UIKey::kEnable, deck->isFxPaneOpen());
    updateControlBar(fx);
    UIMessage eq(kUIMsgEqPaneState);
    eq.set(UIKey::kDeckId, deckId);
    eq.set(UIKey::kEnable, deck->isEqPaneOpen());
    updateControlBar(eq);
}

void UIDeckFramePhone::setRecordEnabled(bool on)
{
    if (m_drawer != nullptr) {
        m_drawer->setRecordEnabled(on);
    }
}

// The image's own centre and size are given as targets, so the fade does not move it.
void UIDeckFramePhone::flash(zo::vekit::UIImage* image, float seconds)
{
    if (image == nullptr) {
        return;
    }
    image->setAlpha(kFlashAlpha);
    zo::vekit::UIAnimationParams params;
    params.targetCenter = image->getCenter();
    params.targetSize = image->getSize();
    params.targetAlpha = 0.0f;
    params.easing = zo::vekit::UIAnimation::kEaseInOut;
    params.duration = seconds;
    image->animateAlphaWithParams(params, nullptr);
}

// A beat is 4096 ticks. Tick 10240 gives beat 2 and half 1, the second half of that beat; tick
// 8192 gives beat 2 and half 0. A deck near its end flashes on both halves, another audible deck
// once a beat, and a deck shown full not at all.
void UIDeckFramePhone::stepBeatFlashes(bool audibleA, bool audibleB)
{
    auto nearEnd = [this](int side) {
        for (UIBaseDeck* deck : m_decks) {
            if (UITrackDeck* track = deck->asTrackDeck(); track != nullptr && deck->deckPosition() == side) {
                return track->isNearEndWhilePlaying();
            }
        }
        return false;
    };
    const bool endA = nearEnd(0);
    const bool endB = nearEnd(1);
    const int64_t tick = session().getMasterTick();
    const int beat = static_cast<int>((tick >> 12) & 3);
    const int half = static_cast<int>(2.0f * (static_cast<float>(tick) * (1.0f / 4096.0f))) % 2;
    // Deck A is not shown full in layout B and the middle layout, deck B not in A and the middle.
    const bool showsAMini = m_currentLayout != &m_layoutA;
    const bool showsBMini = m_currentLayout != &m_layoutB;
    if (beat != m_lastBeat) {
        if (m_browser != nullptr && !m_browser->isHidden()) {
            m_browser->flashLoadSliders();
        }
        m_lastBeat = beat;
        // Storing the half here too keeps the next tick from taking the same beat start for a
        // half-beat change.
        m_lastHalfBeat = half;
        for (UIBaseDeck* deck : m_decks) {
            deck->onMasterBeat(beat);
        }
        if (audibleA && showsAMini) {
            flash(endA ? m_endFlashA : m_playFlashA, endA ? kEndFlashSeconds : kPlayFlashSeconds);
        }
        if (audibleB && showsBMini) {
            flash(endB ? m_endFlashB : m_playFlashB, endB ? kEndFlashSeconds : kPlayFlashSeconds);
        }
    } else if (half != m_lastHalfBeat) {
        if (endA && showsAMini) {
            flash(m_endFlashA, kEndFlashSeconds);
        }
        if (endB && showsBMini) {
            flash(m_endFlashB, kEndFlashSeconds);
        }
        m_lastHalfBeat = half;
    }
}

// Lights the glow of the layout whose button is nearest to the scroll button. With A at 300, the
// middle at 200 and B at 100 the limits are 250 and 150: 260 lights A, 200 the middle and 140 B.
void UIDeckFramePhone::updateGlows()
{
    if (m_scrollButton == nullptr || m_slideToA == nullptr || m_slideToMiddle == nullptr || m_slideToB == nullptr) {
        return;
    }
    const float s = m_scrollButton->getCenter().y;
    const float a = m_slideToA->getCenter().y;
    const float m = m_slideToMiddle->getCenter().y;
    const float b = m_slideToB->getCenter().y;
    const bool showA = s > (m + a) / 2;
    const bool showB = s < (m + b) / 2;
    hide(m_glowA, !showA);
    hide(m_glowB, !showB);
    hide(m_glowAB, showA || showB);
}

// Audibility is read once, so the browser and the flashes work from the same values within a tick.
// The corner report comes last and sees where this tick's updates left the browser and drawer.
void UIDeckFramePhone::updateTick(int)
{
    stepPacedDeckPlots();
    askForFrameWhenDecksMoved();
    const bool audibleA = session().isDeckAudible(0);
    const bool audibleB = session().isDeckAudible(1);
    if (m_browser != nullptr && !m_browser->isHidden()) {
        m_browser->update(audibleA, audibleB, session().isLoadBlockEnabled());
    }
    if (m_topButtons != nullptr) {
        m_topButtons->update();
    }
    if (m_bottomButtons != nullptr) {
        m_bottomButtons->update();
    }
    if (m_crossfader != nullptr) {
        m_crossfader->updateMomentum();
    }
    stepBeatFlashes(audibleA, audibleB);
    for (UIBaseDeck* deck : m_decks) {
        deck->stepEqFaders();
    }
    for (UIBaseDeck* deck : m_decks) {
        deck->update();
    }
    if (m_drawer != nullptr) {
        m_drawer->update();
    }
    trackLayoutSwipe();
    for (zo::vekit::UIButton* button : { m_slideToA, m_slideToMiddle, m_slideToB }) {
        if (button != nullptr) {
            button->checkHold();
        }
    }
    updateGlows();
    if (m_resetButton != nullptr) {
        m_resetButton->checkHold();
    }
    reportTopLeftCorner(false);
}

// Tests a point one unit inside the corner: for a frame at 0, 0 with height 800 that is 1, 799. A
// hidden browser or drawer does not count.
bool UIDeckFramePhone::coversTopLeftCorner() const
{
    const UIPoint o = getOrigin();
    const UIPoint corner(o.x + 1, o.y + getHeight() - 1);
    const bool browser = m_browser != nullptr && !m_browser->isHidden() && m_browser->containsPoint(corner);
    // More than 2 points of the drawer in the frame, as setDecksVisible counts it.
    const bool drawer
        = m_drawer != nullptr && !m_drawer->isHidden() && m_drawer->getOrigin().x + m_drawer->getWidth() > o.x + 2;
    return browser || drawer;
}

// Sends a message when the state changes, or on every call if always is set. The message carries
// the opposite of covered, since the button shows while its corner is free.
void UIDeckFramePhone::reportTopLeftCorner(bool always)
{
    const bool covered = coversTopLeftCorner();
    if (!always && covered == m_topLeftCovered) {
        return;
    }
    m_topLeftCovered = covered;
    UIMessage shown(kUIMsgNotifyButtonShown);
    shown.set(UIKey::kEnable, !covered);
    sendMessage(shown);
}

// The counterpart of askForFrameWhenDecksMoved in updateTick: the tick asks for a frame, and the
// positions are taken here, right before it is drawn.
void UIDeckFramePhone::updateBeforeDraw()
{
    showDeckPositions();
}

} // namespace zo::kesk
