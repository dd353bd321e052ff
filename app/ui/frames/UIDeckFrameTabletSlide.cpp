// The tablet deck screen's touch routing and the browser slide it drives.

#include <cmath>
#include <memory>

#include "app/ui/browser/UIMediaBrowser.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UIBpmControl.h"
#include "app/ui/deck/UIControlBar.h"
#include "app/ui/deck/UITouchMapper.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/frames/IDeckFrameSession.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIButton.h"

namespace zo::kesk {

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;
using Layout = TabletBrowserSlide::Layout;

// Used when applyLayout gets no slide tag. A tagged change is not given this duration; its
// progress comes from m_slide through animationStep.
constexpr float kPlainSlide = 0.25f; // seconds
// A touch this close (points) to the browser's top edge may drag it.
constexpr float kEdgeReach = 40.0f;
// Vertical travel (points) that turns a touch near the edge into a slide.
constexpr float kSlideStart = 40.0f;
// Sideways travel (points) that makes it an ordinary touch.
constexpr float kSidewaysLimit = 20.0f;

} // namespace

// Gives the browser's far edge along y, origin plus height, measured from this frame's origin.
// With the frame at y 0 and a browser of height 600 at y -560, the edge is 40. Without a browser
// it is 0, so touchBegan then measures closeness from the frame's own origin.
float UIDeckFrameTablet::browserEdge() const
{
    if (m_browser == nullptr) {
        return 0.0f;
    }
    return m_browser->getOrigin().y + m_browser->getHeight() - getOrigin().y;
}

TabletBrowserSlide::Frame UIDeckFrameTablet::slideFrame() const
{
    return { getOrigin().y, getHeight() };
}

// Returns the first finger whose kind is the slide kind, or null when no finger drives the slide.
// Both the per-step tracking and the end-of-animation check rely on that null.
const UIDeckFrameTouch* UIDeckFrameTablet::slideTouch() const
{
    for (std::size_t i = 0; i < m_touches.size(); ++i) {
        if (m_touches[i]->kind == kBrowserSlideTouch) {
            return m_touches[i];
        }
    }
    return nullptr;
}

// Touches store a serial instead of a pointer, so the child is looked up afresh for each event and
// callers must test the result. Serial 0 means that the frame kept the touch for itself.
zo::vekit::UIItem* UIDeckFrameTablet::childWithSerial(int serial) const
{
    if (serial == 0) {
        return nullptr;
    }
    return const_cast<UIDeckFrameTablet*>(this)->findDescendantBySerial(serial);
}

// --- Stage changes of the slide ---

void UIDeckFrameTablet::applyLayout(Layout layout, int tag)
{
    layoutOf(layout).applyLayout(this);
    if (tag == TabletBrowserSlide::kNone) {
        relayoutAnimated(kPlainSlide, kEaseInOut);
    } else {
        // Registers this frame as the delegate, so animationStep and animationReachedEnd are
        // called with this tag and pass it on to m_slide.
        relayoutWithDelegate(this, tag);
    }
}

void UIDeckFrameTablet::relayoutDecksNow()
{
    for (UIBaseDeck* deck : m_decks) {
        if (UITrackDeck* track = deck->asTrackDeck()) {
            track->relayout(true);
        }
    }
}

void UIDeckFrameTablet::setControlBarMini(bool mini)
{
    if (m_controlBar != nullptr) {
        m_controlBar->setMini(mini);
    }
}

bool UIDeckFrameTablet::animationStep(int tag, float& progress)
{
    return m_slide.animationStep(tag, progress);
}

bool UIDeckFrameTablet::animationReachedEnd(int tag, float)
{
    // The slide also needs to know whether a finger still holds it when the animation ends.
    return m_slide.animationReachedEnd(tag, slideTouch() != nullptr);
}

// --- Opening and closing ---

void UIDeckFrameTablet::openBrowser(int swipe)
{
    // The panel flag goes out before m_slide starts, here with true and in closeBrowser with
    // false.
    Command panelFlag(kCmdSetPanelFlag);
    panelFlag.setParam(CommandKey::kEnable, true);
    handleDeckCommand(panelFlag);
    const double now = zo::vekit::currentTime();
    if (m_slide.open(*this, browserEdge(), swipe != 0, now) == TabletBrowserSlide::OpenStart::AlreadyUp) {
        sendUp(kUIMsgNotifyButtonShown, true);
    }
    showVolumePopup(false);
    showTempoPopup(false);
    showUploadPanel(false);
    m_browserOpen = true;
    Command recordings(kCmdQueryRecordingsExist);
    session().handleCommand(recordings);
    if (m_browser != nullptr) {
        m_browser->leaveStreamingWhenOffline();
    }
    // Only touchMoved passes a non-zero swipe. The release of the same finger calls
    // openBrowser(0), so one gesture is logged once although this method runs twice.
    if (swipe != 0) {
        Analytics::logEvent(String("Open Browser (swipe)"), false);
        session().onFeatureUsed(String("browserswipe"));
    }
    if (m_browseButton != nullptr) {
        m_browseButton->setActive(true);
    }
    // Opening the browser ends grid editing on every track deck; other deck kinds return null from
    // asTrackDeck and are skipped.
    for (UIBaseDeck* deck : m_decks) {
        if (UITrackDeck* track = deck->asTrackDeck()) {
            track->setGridEditMode(false, false);
        }
    }
    if (m_browser != nullptr) {
        m_browser->setHidden(false);
        m_browser->sendTrackListState();
    }
}

void UIDeckFrameTablet::closeBrowser()
{
    Command panelFlag(kCmdSetPanelFlag);
    panelFlag.setParam(CommandKey::kEnable, false);
    handleDeckCommand(panelFlag);
    const double now = zo::vekit::currentTime();
    if (m_slide.close(*this, browserEdge(), now) == TabletBrowserSlide::CloseStart::FromFullScreen) {
        // Out of search: the browser stays open on its own layout.
        if (m_browser != nullptr) {
            m_browser->setSearchActive(false);
        }
        setTouchMapsHidden(false);
        sendUp(kUIMsgShowTextEntry, false);
        sendUp(kUIMsgNotifyButtonShown, true);
    }
    showTempoPopup(false);
    if (m_browseButton != nullptr) {
        m_browseButton->setActive(false);
    }
}

void UIDeckFrameTablet::trackBrowserSlide()
{
    const UIDeckFrameTouch* finger = slideTouch();
    const float fingerY = finger != nullptr ? finger->current.y : 0.0f;
    // A null pointer tells the slide that no finger is down. The value 0 could not do that, since
    // it is also a valid finger position.
    m_slide.step(*this, slideFrame(), finger != nullptr ? &fingerY : nullptr, zo::vekit::currentTime());
}

void UIDeckFrameTablet::releaseBrowserSlide(const UIDeckFrameTouch& touch, const UIPoint& p)
{
    // m_slide picks the outcome from where the finger started, its last recorded position and the
    // release point. This method only carries it out.
    switch (m_slide.release(slideFrame(), touch.start.y, touch.current.y, p.y)) {
    case TabletBrowserSlide::Release::OpenWithMiniDecks:
        openBrowser(0);
        // The mode is set without a slide tag, and the track decks are then laid out at once by
        // relayoutDecksNow.
        setDeckDisplayMode(TabletBrowserSlide::kModeMini, TabletBrowserSlide::kNone);
        relayoutDecksNow();
        break;
    case TabletBrowserSlide::Release::Open:
        openBrowser(0);
        break;
    case TabletBrowserSlide::Release::Close:
        closeBrowser();
        break;
    }
}

// --- Touches ---

bool UIDeckFrameTablet::hitTest(const UIPoint& p, zo::vekit::UIItem*& hit)
{
    // The frame routes every touch itself.
    if (!containsPoint(p)) {
        return false;
    }
    hit = this;
    return true;
}

void UIDeckFrameTablet::touchBegan(const UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    claimTouch(handler);
    // This branch returns before a touch record is made, so findTouch has nothing for this finger
    // and its later moves and its end are ignored.
    if (m_tempoWheelHeld) {
        // A tap on a deck takes that deck's tempo for the held wheel.
        for (UIBaseDeck* deck : m_decks) {
            if (deck->containsPoint(p)) {
                Command command(kCmdTempoFromDeck);
                command.setParam(CommandKey::kDeckId, deck->getId());
                session().handleCommand(command);
                break;
            }
        }
        showTempoPopup(false);
        return;
    }
    auto* touch = zo::vekit::addOwned(m_touches, std::make_unique<UIDeckFrameTouch>());
    touch->touchId = touchId;
    touch->start = p;
    touch->current = p;
    touch->time = zo::vekit::currentTime();
    // Speeds left from an earlier finger must not count towards the slide of this one.
    m_slide.clearVelocities();

    zo::vekit::UIItem* target = nullptr;
    // The qualified call is needed: this class's own hitTest answers with the frame itself for
    // each point inside it and would never find a child.
    if (!UIItem::hitTest(p, target) || target == this) {
        // Nothing of the screen under the finger: the frame keeps the touch.
        target = nullptr;
    }
    if (target != nullptr) {
        touch->targetSerial = target->getSerial();
    }
    // With the edge at 40 and the frame at y 0, a touch at y 75 is 35 points away and counts as
    // near; one at y 85 is 45 away and does not.
    const bool nearEdge = std::fabs(p.y - getOrigin().y - browserEdge()) <= kEdgeReach;
    if (!nearEdge || (target != nullptr && target == m_tempoControl)) {
        touch->kind = UIDeckFrameTouch::kOrdinary;
    } else if (target != nullptr) {
        // Near the edge, a touch on a control, cue or freeze area stays ordinary, so using it
        // cannot pull the browser. A touch near the edge with no target keeps the default kind,
        // undecided.
        bool onControl = m_controlBar != nullptr && m_controlBar->containsControlPoint(p);
        for (UIBaseDeck* deck : m_decks) {
            if (UITrackDeck* track = deck->asTrackDeck(); track != nullptr && track->hitsCueOrFreeze(p)) {
                onControl = true;
            }
        }
        touch->kind = onControl ? UIDeckFrameTouch::kOrdinary : UIDeckFrameTouch::kUndecided;
    }

    // Use of an effect or filter is logged at the next touch outside the two effect areas.
    // Clearing the flag makes a run of touches inside them count as one event.
    if (m_effectUsed || m_filterUsed) {
        const String name = target != nullptr ? target->getName() : String();
        if (name != String("xypad") && name != String("effectspane")) {
            if (m_effectUsed) {
                Analytics::logEvent(String("Use Effect"), false);
                m_effectUsed = false;
            }
            if (m_filterUsed) {
                Analytics::logEvent(String("Use Filter"), false);
                m_filterUsed = false;
            }
        }
    }
    if (target != nullptr) {
        // The child hears of the touch even while it is undecided, which is why touchMoved has to
        // cancel it if a slide takes over. The frame has already claimed the handler, so null is
        // passed.
        target->touchBegan(p, touchId, nullptr);
    }
}

void UIDeckFrameTablet::touchMoved(const UIPoint& p, int touchId)
{
    UIDeckFrameTouch* touch = findTouch(touchId);
    if (touch == nullptr) {
        return;
    }
    const double now = zo::vekit::currentTime();
    const double elapsed = now - touch->time;
    // Two events with the same time would divide by zero; the previous velocity is kept then. A
    // move of 12 points in 0.016 seconds gives 750 points per second.
    if (elapsed > 0.0) {
        touch->velocity = UIPoint(static_cast<float>((p.x - touch->current.x) / elapsed),
            static_cast<float>((p.y - touch->current.y) / elapsed));
    }
    touch->time = now;
    touch->current = p;
    m_slide.addVelocity(touch->velocity.y, now);
    if (touch->kind == kBrowserSlideTouch) {
        return;
    }
    zo::vekit::UIItem* target = childWithSerial(touch->targetSerial);
    if (touch->kind == UIDeckFrameTouch::kUndecided) {
        // Measured from touch-down, not from the last move. Going from y 30 to y 71 is 41 points
        // and opens the browser; the same distance towards smaller y closes it.
        if (std::fabs(touch->current.y - touch->start.y) > kSlideStart) {
            touch->kind = kBrowserSlideTouch;
            if (touch->current.y > touch->start.y) {
                openBrowser(1);
            } else {
                closeBrowser();
            }
            if (target != nullptr) {
                target->touchCancelled(p, touchId);
            }
        }
        // A sideways move makes it an ordinary touch again; a slide it
        // started runs on by itself.
        if (std::fabs(touch->current.x - touch->start.x) > kSidewaysLimit) {
            touch->kind = UIDeckFrameTouch::kOrdinary;
        }
        if (touch->kind == kBrowserSlideTouch) {
            return;
        }
    }
    if (target != nullptr) {
        target->touchMoved(p, touchId);
    }
}

void UIDeckFrameTablet::touchEnded(const UIPoint& p, int touchId)
{
    UIDeckFrameTouch* touch = findTouch(touchId);
    if (touch == nullptr) {
        return;
    }
    if (touch->kind == kBrowserSlideTouch) {
        releaseBrowserSlide(*touch, p);
    } else if (zo::vekit::UIItem* target = childWithSerial(touch->targetSerial)) {
        target->touchEnded(p, touchId);
    }
    // Comes last because the touch record is read until here.
    removeTouch(touchId);
}

void UIDeckFrameTablet::touchCancelled(const UIPoint& p, int touchId)
{
    // A cancelled finger must not stay behind: a slide it drove would
    // follow it for ever.
    UIDeckFrameTouch* touch = findTouch(touchId);
    if (touch == nullptr) {
        return;
    }
    if (touch->kind == kBrowserSlideTouch) {
        // Uses the last recorded position, not the point that came with the cancel.
        releaseBrowserSlide(*touch, touch->current);
    } else if (zo::vekit::UIItem* target = childWithSerial(touch->targetSerial)) {
        target->touchCancelled(p, touchId);
    }
    removeTouch(touchId);
}

void UIDeckFrameTablet::childRemoved(int childSerial)
{
    UIDeckFrameBase::childRemoved(childSerial);
    for (std::size_t i = 0; i < m_touches.size(); ++i) {
        UIDeckFrameTouch* touch = m_touches[i];
        // Several fingers may rest on the same child, so the loop goes through all touches.
        // Clearing the serial keeps later moves and the end of each finger from being forwarded.
        if (touch->targetSerial != childSerial) {
            continue;
        }
        if (zo::vekit::UIItem* target = childWithSerial(childSerial)) {
            target->touchCancelled(touch->current, touch->touchId);
        }
        touch->targetSerial = 0;
    }
}

// --- Helpers ---

void UIDeckFrameTablet::setTouchMapsHidden(bool hidden)
{
    for (zo::vekit::UIItem* map : { m_volumeTouchMap, m_tempoTouchMap, m_uploadTouchMap }) {
        if (map != nullptr) {
            map->setHidden(hidden);
        }
    }
}

void UIDeckFrameTablet::sendUp(uint32_t type, bool enable)
{
    UIMessage message(type);
    message.set(UIKey::kEnable, enable);
    sendMessage(message);
}

} // namespace zo::kesk
