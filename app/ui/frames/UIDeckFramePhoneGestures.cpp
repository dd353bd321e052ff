// The phone deck screen's own touch routing: the layout swipe on the scroll
// button, the drawer drag, the browser pull from the bottom edge, tempo taps
// while the tempo wheel is held, and the deferred effect-use events.

#include <cmath>
#include <memory>

#include "app/ui/browser/UIMediaBrowser.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UIControlBtnGroup.h"
#include "app/ui/deck/UIControlDrawer.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/frames/IDeckFrameSession.h"
#include "app/ui/frames/UIDeckFramePhone.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIAnimationParams.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UISlider.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIItem;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Compared with the distance from where the finger went down, not from its last position. The
// value must be exceeded: 15 points exactly decides nothing, 16 does.
constexpr float kSwipeStart = 15.0f; // points of vertical movement
constexpr float kSideStart = 30.0f; // points of sideways movement
constexpr float kDrawerEdgeReach = 25.0f;
constexpr float kBrowserEdgeReach = 40.0f;
// Layout swipe animation tags.
constexpr int kTagAToMiddle = 6;
// The four transition tags must stay consecutive, because trackLayoutSwipe recognises a running
// transition by the range from kTagAToMiddle to kTagMiddleToA. kTagSwipeFinished lies outside it.
constexpr int kTagMiddleToB = 7;
constexpr int kTagBToMiddle = 8;
constexpr int kTagMiddleToA = 9;
constexpr int kTagSwipeFinished = 10;

} // namespace

// Claims each point inside the frame for the frame itself, so fingers arrive in touchBegan, which
// then looks for the child with UIItem::hitTest. Outside the frame, hit is left unchanged.
bool UIDeckFramePhone::hitTest(const UIPoint& p, UIItem*& hit)
{
    if (!containsPoint(p)) {
        return false;
    }
    hit = this;
    return true;
}

int UIDeckFramePhone::touchKind(int touchId) const
{
    const UIDeckFrameTouch* touch = findTouch(touchId);
    return touch != nullptr ? touch->kind : -1;
}

// A touch stores its target's serial, not a pointer, and looks it up at each use. A child that can
// no longer be found gives null instead of a dangling pointer; serial 0 means no target.
UIItem* UIDeckFramePhone::targetOf(const UIDeckFrameTouch& touch)
{
    UIItem* item = nullptr;
    if (touch.targetSerial == 0 || !findBySerial(touch.targetSerial, item)) {
        return nullptr;
    }
    return item;
}

// The flags stay pending while touches land on the XY pad or the effects pane, or on nothing. The
// first touch on another target logs and clears them, so a long spell of effect use gives one
// event for each flag.
void UIDeckFramePhone::logPendingEffectUse(const UIDeckFrameTouch& touch)
{
    if (!m_effectUsed && !m_filterUsed) {
        return;
    }
    UIItem* target = targetOf(touch);
    if (target == nullptr) {
        return;
    }
    const String name = target->getName();
    if (name == String("xypad") || name == String("effectspane")) {
        return;
    }
    if (m_effectUsed) {
        Analytics::logEvent(String("Use Effect"), false);
        m_effectUsed = false;
    }
    if (m_filterUsed) {
        Analytics::logEvent(String("Use Filter"), false);
        m_filterUsed = false;
    }
}

void UIDeckFramePhone::touchBegan(const UIPoint& p, int touchId, UIItem** handler)
{
    if (handler != nullptr) {
        *handler = this;
    }
    // While the tempo wheel is held, a tap goes to the first deck containing the point and no
    // touch record is made. Later moves of this finger therefore find no record and are ignored,
    // and its end reaches no target.
    if (m_tempoWheelHeld) {
        for (UIBaseDeck* deck : m_decks) {
            if (deck->containsPoint(p)) {
                Command tempo(kCmdTempoFromDeck);
                tempo.setParam(CommandKey::kDeckId, deck->getId());
                session().handleCommand(tempo);
                break;
            }
        }
        return;
    }
    auto* touch = zo::vekit::addOwned(m_touches, std::make_unique<UIDeckFrameTouch>());
    touch->touchId = touchId;
    touch->start = p;
    touch->current = p;
    touch->time = zo::vekit::currentTime();

    // A tap beside the open drawer closes it, as beside any drawer, and
    // reaches nothing under it; at the drawer's edge the finger may drag it.
    if (m_drawerOpen && m_drawer != nullptr && !m_phoneBrowserOpen && !m_drawer->containsPoint(p)
        && std::fabs(p.x - (m_drawer->getOrigin().x + m_drawer->getWidth())) >= kDrawerEdgeReach) {
        // This kind matches no case in touchMoved or endTouch, so the rest of the gesture has no
        // effect. With the drawer's right edge at x = 300, a tap at 330 closes it, while one at
        // 310 is within the 25 point reach and goes on as a near-drawer touch.
        touch->kind = UIDeckFrameTouch::kBesideDrawer;
        closeDrawer();
        return;
    }
    // Tested before the general hit test, so the scroll button's touch waits for a swipe or drag.
    // Its serial is recorded, but touches of this kind aren't forwarded to the button by the code
    // below.
    if (m_scrollButton != nullptr && m_scrollButton->containsPoint(p) && !m_phoneBrowserOpen && !m_drawerOpen) {
        touch->kind = UIDeckFrameTouch::kScrollButton;
        touch->targetSerial = m_scrollButton->getSerial();
    } else {
        UIItem* hit = nullptr;
        if (UIItem::hitTest(p, hit) && hit != nullptr && hit != this) {
            touch->targetSerial = hit->getSerial();
        }
        // Measures from the drawer's right edge. When the drawer is parked, that edge lies on the
        // frame's left side, so the same test finds a finger ready to pull it out.
        const bool nearDrawer = m_drawer != nullptr
            && std::fabs(p.x - (m_drawer->getOrigin().x + m_drawer->getWidth())) < kDrawerEdgeReach
            && !m_phoneBrowserOpen;
        // Measures from the browser's lower edge, the edge that follows the finger during a pull.
        const bool nearBrowserEdge = m_browser != nullptr
            && std::fabs(p.y - (m_browser->getOrigin().y + m_browser->getHeight())) < kBrowserEdgeReach;
        if (!nearDrawer && !nearBrowserEdge) {
            touch->kind = UIDeckFrameTouch::kOrdinary;
        } else if (nearDrawer) {
            touch->kind = UIDeckFrameTouch::kNearDrawer;
            // A button beside the closed drawer keeps its tap: the side column's buttons lie within the edge's
            // reach, the more so while the closing bounce pushes the edge in. A drag cancels the button.
            const bool sideButton = hit == m_slideToA || hit == m_slideToB || hit == m_slideToMiddle
                || (!m_drawerOpen && !m_drawer->containsPoint(p) && dynamic_cast<zo::vekit::UIButton*>(hit) != nullptr);
            // Dropping the target keeps the item under the finger from reacting to what may become
            // a drawer drag. Buttons kept by sideButton get the touch now and are cancelled if the
            // drag starts.
            if (touch->targetSerial != 0 && !sideButton) {
                touch->targetSerial = 0;
            }
        } else if (touch->targetSerial != 0) {
            // Near the bottom edge: controls stay ordinary, plain deck areas may pull the browser.
            bool control = (m_drawer != nullptr && m_drawer->containsPoint(p))
                || (m_bottomButtons != nullptr && m_bottomButtons->containsPoint(p))
                || (m_crossfader != nullptr && m_crossfader->containsPoint(p));
            // Cue and freeze areas need the finger themselves, so a hit on either counts as a
            // control and rules out a browser pull. Decks that aren't track decks are skipped.
            for (UIBaseDeck* deck : m_decks) {
                if (UITrackDeck* track = deck->asTrackDeck(); track != nullptr && track->hitsCueOrFreeze(p)) {
                    control = true;
                }
            }
            if (control) {
                touch->kind = UIDeckFrameTouch::kOrdinary;
            }
        }
    }
    // Must follow the choice of target above, since it reads the target's name and does nothing
    // when the serial has been cleared.
    logPendingEffectUse(*touch);
    if (touch->kind == UIDeckFrameTouch::kUndecided || touch->kind == UIDeckFrameTouch::kOrdinary
        || touch->kind == UIDeckFrameTouch::kNearDrawer) {
        // The target may put itself into handler during its touchBegan, so the frame writes itself
        // back afterwards. Otherwise later moves could bypass the gesture decisions in touchMoved.
        if (UIItem* target = targetOf(*touch)) {
            target->touchBegan(p, touchId, handler);
            if (handler != nullptr) {
                *handler = this; // the frame keeps routing this finger
            }
        }
    }
}

void UIDeckFramePhone::touchMoved(const UIPoint& p, int touchId)
{
    UIDeckFrameTouch* touch = findTouch(touchId);
    if (touch == nullptr) {
        return;
    }
    // For a layout swipe, storing the position is all that happens here once it has begun;
    // trackLayoutSwipe reads it from the record.
    touch->current = p;
    const float dx = p.x - touch->start.x;
    const float dy = p.y - touch->start.y;
    auto startDrawerDrag = [this, touch] {
        touch->kind = UIDeckFrameTouch::kDrawerDrag;
        if (m_drawer != nullptr) {
            m_drawer->setHidden(false);
        }
        showDrawerTabForDrawer();
    };
    switch (touch->kind) {
    case UIDeckFrameTouch::kScrollButton:
        // Vertical movement is tested first, so a move of 16 down and 31 across starts a layout
        // swipe. If swipes aren't allowed, the same move starts a drawer drag instead.
        if (std::fabs(dy) > kSwipeStart && m_layoutSwipeAllowed) {
            touch->kind = UIDeckFrameTouch::kLayoutSwipe;
            beginLayoutSwipe(dy > 0);
        } else if (std::fabs(dx) > kSideStart) {
            startDrawerDrag();
        }
        break;
    case UIDeckFrameTouch::kUndecided:
        if (std::fabs(dy) > kSwipeStart) {
            touch->kind = UIDeckFrameTouch::kBrowserPull;
            setDecksVisible(true);
            if (m_browser != nullptr) {
                m_browser->setHidden(false);
            }
            // The target already received touchBegan, and this kind is no longer forwarded, so it
            // must be cancelled here or it would wait for an end that doesn't come.
            if (UIItem* target = targetOf(*touch)) {
                target->touchCancelled(p, touchId);
            }
            UIMessage hideField(kUIMsgShowTextEntry);
            hideField.set(UIKey::kEnable, false);
            sendMessage(hideField);
        } else if (std::fabs(dx) > kSideStart) {
            // A sideways move settles the touch as ordinary for good: later vertical movement goes
            // to the target and can't pull the browser.
            touch->kind = UIDeckFrameTouch::kOrdinary;
        }
        break;
    case UIDeckFrameTouch::kNearDrawer:
        if (std::fabs(dx) > kSideStart) {
            startDrawerDrag();
            if (UIItem* target = targetOf(*touch)) {
                target->touchCancelled(p, touchId);
            }
        }
        break;
    default:
        break;
    }
    const UIPoint o = getOrigin();
    // Tested after the switch, so the event that starts a drag or pull also moves the item at
    // once.
    if (touch->kind == UIDeckFrameTouch::kDrawerDrag && m_drawer != nullptr) {
        const float width = m_drawer->getWidth();
        // Keeps the drawer's right edge between the frame's left side and one drawer width in. For
        // a width of 300 at frame x 0, a finger at 120 puts the origin at -180, and one at 500 is
        // held to 300, giving origin 0.
        const float x = std::fmin(std::fmax(p.x, o.x), o.x + width);
        m_drawer->setOrigin(UIPoint(x - width, m_drawer->getOrigin().y));
    } else if (touch->kind == UIDeckFrameTouch::kBrowserPull && m_browser != nullptr) {
        m_browser->setOrigin(UIPoint(m_browser->getOrigin().x, p.y - m_browser->getHeight()));
    }
    if (touch->kind == UIDeckFrameTouch::kUndecided || touch->kind == UIDeckFrameTouch::kOrdinary
        || touch->kind == UIDeckFrameTouch::kNearDrawer) {
        if (UIItem* target = targetOf(*touch)) {
            target->touchMoved(p, touchId);
        }
    }
}

void UIDeckFramePhone::endTouch(UIDeckFrameTouch& touch, const UIPoint& p)
{
    const UIPoint o = getOrigin();
    const float h = getHeight();
    switch (touch.kind) {
    case UIDeckFrameTouch::kLayoutSwipe: {
        // The release position alone picks the layout. In a frame 800 high at y 0, letting go at
        // 650 gives A, at 100 gives B, and at 400 the middle layout.
        const int layoutId = (o.y + h - p.y) < h / 4 ? kLayoutA : (p.y - o.y) < h / 4 ? kLayoutB : kLayoutMiddle;
        m_returnLayout = nullptr;
        slideToLayout(layoutId);
        break;
    }
    case UIDeckFrameTouch::kDrawerDrag: {
        if (m_drawer == nullptr) {
            break;
        }
        const float width = m_drawer->getWidth();
        const float hidden = o.x - m_drawer->getOrigin().x;
        // Just over 30% of the width is enough to change the state either way. With a width of
        // 300, an open drawer stays open with less than 90 hidden, and a closed one opens with
        // less than 210 hidden.
        const bool open = m_drawerOpen ? hidden < 0.3f * width : hidden < 0.7f * width;
        zo::vekit::UIAnimationParams params;
        params.targetCenter = UIPoint(open ? o.x + width / 2 : o.x - width / 2, o.y + m_drawer->getHeight() / 2);
        params.targetSize = m_drawer->getSize();
        params.easing = zo::vekit::UIAnimation::kEaseInOut;
        params.duration = kDrawerSeconds;
        m_drawerOpen = params.targetCenter.x > o.x;
        m_drawer->animateFrameWithParams(params, nullptr);
        if (m_drawerOpen) {
            Command found(kCmdUserFoundDrawer);
            handleDeckCommand(found);
        }
        break;
    }
    case UIDeckFrameTouch::kBrowserPull: {
        // The direction from the start decides the threshold. At height 800, a pull down opens
        // past 200, while a pull up keeps the browser open only if it ends below 600. Ending at
        // the starting height closes it.
        const bool open = (p.y > touch.start.y && p.y - o.y > h / 4) || (p.y < touch.start.y && p.y - o.y > 3 * h / 4);
        if (open) {
            openBrowser(0);
            session().onFeatureUsed(String("browserswipe"));
        } else {
            closeBrowser();
        }
        break;
    }
    case UIDeckFrameTouch::kUndecided:
    case UIDeckFrameTouch::kOrdinary:
    case UIDeckFrameTouch::kNearDrawer:
        if (UIItem* target = targetOf(touch)) {
            target->touchEnded(p, touch.touchId);
        }
        break;
    default:
        break;
    }
}

void UIDeckFramePhone::touchEnded(const UIPoint& p, int touchId)
{
    if (UIDeckFrameTouch* touch = findTouch(touchId)) {
        // endTouch works on the record by reference, so the record is removed only afterwards.
        endTouch(*touch, p);
        removeTouch(touchId);
    }
    if (m_touches.empty() && m_browser != nullptr) {
        m_browser->cancelPaneTouches();
    }
}

void UIDeckFramePhone::childRemoved(int childSerial)
{
    for (UIDeckFrameTouch* touch : m_touches) {
        if (touch->targetSerial != childSerial) {
            continue;
        }
        // The cancel comes before the serial is cleared, because targetOf needs the serial. The
        // record itself stays, so a drag or swipe by this finger goes on without a target.
        if (UIItem* item = targetOf(*touch)) {
            item->touchCancelled(touch->current, touch->touchId);
        }
        touch->targetSerial = 0;
    }
}

void UIDeckFramePhone::reapplyForSwipe(zo::kesk::Resource* layout, int tag)
{
    applyLayout(layout);
    relayoutWithDelegate(this, tag);
}

// Starts a transition whose progress the finger drives. From A or B the target is the middle
// layout whatever the flag says; from the middle, true leads to A and false to B. touchMoved
// passes true when y has grown.
void UIDeckFramePhone::beginLayoutSwipe(const bool& upward)
{
    setDecksVisible(true);
    zo::kesk::Resource* target = &m_layoutMiddle;
    int bit = 2;
    int tag = 0;
    int mode0 = kModeMini;
    int mode1 = kModeMini;
    if (m_currentLayout == &m_layoutA) {
        tag = kTagAToMiddle;
    } else if (m_currentLayout == &m_layoutB) {
        tag = kTagBToMiddle;
    } else if (upward) {
        target = &m_layoutA;
        bit = 1;
        tag = kTagMiddleToA;
        mode0 = kModeFull;
    } else {
        target = &m_layoutB;
        bit = 4;
        tag = kTagMiddleToB;
        mode1 = kModeFull;
    }
    m_currentLayout = target;
    m_visitedLayouts |= bit;
    // The swipe state is set before the layout is reapplied, because animationStep reports any tag
    // other than m_swipeTag as finished.
    m_swipeDone = false;
    m_swipeProgress = 0;
    m_swipeTag = tag;
    reapplyForSwipe(target, tag);
    setSideDisplayMode(0, mode0, tag);
    setSideDisplayMode(1, mode1, tag);
    m_touchReturnLayoutId = 0;
    // The bits are 1 for A, 2 for the middle and 4 for B, so 7 means that each layout has been a
    // swipe's target.
    if (m_visitedLayouts == 7) {
        session().onFeatureUsed(String("interfacenavig"));
    }
    updateSideControls();
}

// Each transition covers half the frame's height, running from 0 at its starting layout to 1 at
// its target. At height 800 and y 0, a finger at 600 gives 0.5 for A to middle. Results below 0 or
// above 1 are kept, as trackLayoutSwipe uses them to detect a crossing.
float UIDeckFramePhone::swipeProgressAt(int tag, float y) const
{
    const float oy = getOrigin().y;
    const float h = getHeight();
    const float half = h / 2;
    if (half <= 0) {
        return 1.0f; // no room: the swipe is over at once
    }
    switch (tag) {
    case kTagAToMiddle:
        return (oy + h - y) / half;
    case kTagMiddleToB:
        return (oy + half - y) / half;
    case kTagBToMiddle:
        return (y - oy) / half;
    case kTagMiddleToA:
        return (y - (oy + half)) / half;
    default:
        return m_swipeProgress;
    }
}

void UIDeckFramePhone::trackLayoutSwipe()
{
    if (m_swipeDone) {
        return;
    }
    // Without a swiping finger the last progress is kept. If several fingers are swiping, the last
    // record in the list decides.
    float p = m_swipeProgress;
    const int startTag = m_swipeTag;
    for (UIDeckFrameTouch* touch : m_touches) {
        if (touch->kind == UIDeckFrameTouch::kLayoutSwipe && startTag >= kTagAToMiddle && startTag <= kTagMiddleToA) {
            p = swipeProgressAt(startTag, touch->current.y);
        }
    }
    // Turning at the middle line: both sides mini first, then the new transition.
    auto turn = [this](zo::kesk::Resource* layout, int tag, int mode0, int mode1) {
        m_currentLayout = layout;
        // Changing the tag also retires the animations of the previous transition, since
        // animationStep then answers true for their old tag.
        m_swipeTag = tag;
        setSideDisplayMode(0, kModeMini, 0);
        setSideDisplayMode(1, kModeMini, 0);
        relayoutTrackDecks(true);
        reapplyForSwipe(layout, tag);
        setSideDisplayMode(0, mode0, tag);
        setSideDisplayMode(1, mode1, tag);
    };
    // Ends the finger-driven part at a full layout. With m_swipeDone set, later calls return at
    // once, so moving the finger back doesn't resume the swipe; letting go still picks a layout in
    // endTouch.
    auto arrive = [this](zo::kesk::Resource* layout, int tag, int mode0, int mode1, bool relayout) {
        m_currentLayout = layout;
        m_swipeTag = tag;
        reapplyForSwipe(layout, tag);
        setSideDisplayMode(0, mode0, tag);
        setSideDisplayMode(1, mode1, tag);
        if (relayout) {
            relayoutTrackDecks(true);
        }
        m_swipeDone = true;
    };
    if (p < 0) {
        switch (startTag) {
        case kTagAToMiddle:
            arrive(&m_layoutA, kTagMiddleToB, kModeFull, kModeMini, true);
            break;
        case kTagBToMiddle:
            arrive(&m_layoutB, kTagMiddleToA, kModeMini, kModeFull, true);
            break;
        case kTagMiddleToB:
            // The finger crossed back over the middle line, so the overshoot becomes progress
            // towards the other side. At height 800, y = 480 gives -0.2 for middle to B, which
            // becomes 0.2 for middle to A.
            p = -p;
            turn(&m_layoutA, kTagMiddleToA, kModeFull, kModeMini);
            break;
        case kTagMiddleToA:
            p = -p;
            turn(&m_layoutB, kTagMiddleToB, kModeMini, kModeFull);
            break;
        default:
            break;
        }
    }
    if (p > 1) {
        switch (startTag) {
        case kTagAToMiddle:
            // Only the part beyond the middle line carries over, so the movement has no jump. At
            // height 800, y = 320 gives 1.2 for A to middle and continues as 0.2 for middle to B.
            p -= 1;
            turn(&m_layoutB, kTagMiddleToB, kModeMini, kModeFull);
            break;
        case kTagBToMiddle:
            p -= 1;
            turn(&m_layoutA, kTagMiddleToA, kModeFull, kModeMini);
            break;
        case kTagMiddleToB:
            arrive(m_currentLayout, kTagSwipeFinished, kModeMini, kModeFull, false);
            break;
        case kTagMiddleToA:
            arrive(m_currentLayout, kTagSwipeFinished, kModeFull, kModeMini, false);
            break;
        default:
            break;
        }
    }
    m_swipeProgress = p;
}

// Gives a swipe animation the finger's progress in place of a timed one, and returns true when it
// is over. For a tag that isn't current, progress is left untouched.
bool UIDeckFramePhone::animationStep(int tag, float& progress)
{
    if (tag != m_swipeTag) {
        return true;
    }
    progress = m_swipeProgress;
    return m_swipeDone;
}

// Progress doesn't end a swipe here, whatever its value; the end comes from m_swipeDone through
// animationStep.
bool UIDeckFramePhone::animationReachedEnd(int, float)
{
    return false;
}

} // namespace zo::kesk
