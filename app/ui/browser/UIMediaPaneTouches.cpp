// How a media pane routes a finger: swipe the row of panes, scroll the list
// or the touched child, or move the focus panel (phones).

#include <cmath>
#include <memory>

#include "BrowserViewHelpers.h"
#include "UIMediaPane.h"
#include "UIMediaPaneFocusPanel.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UITable.h"

namespace zo::kesk {

using browser_view::isPhone;
using zo::vekit::UIItem;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

constexpr float kSwipeThreshold = 50.0f; // points sideways
constexpr float kVerticalThreshold = 10.0f; // points up or down
constexpr float kPullDownDuringDrag = -0.05f; // rows above the list's top

} // namespace

// The pane claims the hit for itself, not for the child under the finger, so that later events
// reach its own touch methods first. While it waits for its list it refuses the hit and leaves hit
// unchanged.
bool UIMediaPane::hitTest(const UIPoint& p, UIItem*& hit)
{
    if (!containsPoint(p) || waitsForItsList()) {
        return false;
    }
    hit = this;
    return true;
}

// Returns null for a finger that is not tracked, and writes index just when it finds one. The
// pointer belongs to m_touches, so it must not be used after removeTouch.
UIMediaPaneTouch* UIMediaPane::findTouch(int touchId, std::size_t* index) const
{
    for (std::size_t i = 0; i < m_touches.count(); ++i) {
        if (m_touches[i]->touchId == touchId) {
            if (index != nullptr) {
                *index = i;
            }
            return m_touches[i];
        }
    }
    return nullptr;
}

void UIMediaPane::removeTouch(std::size_t index)
{
    m_touches.removeAt(index);
}

// The child is looked up again by serial at each use, so no pointer to it is kept between events.
// Callers have to handle null, which also stands for a finger without a target.
UIItem* UIMediaPane::targetOf(const UIMediaPaneTouch& touch)
{
    return touch.targetSerial != 0 ? findDescendantBySerial(touch.targetSerial) : nullptr;
}

void UIMediaPane::touchBegan(const UIPoint& p, int touchId, UIItem** handler)
{
    claimTouch(handler);
    // The finger is claimed above even when it is then ignored here. As it gets no record, its
    // later moves and its lift end at the findTouch checks.
    if (!m_touches.empty()) {
        return; // one finger at a time; a second one is ignored
    }
    auto* touch = zo::vekit::addOwned(m_touches, std::make_unique<UIMediaPaneTouch>());
    touch->touchId = touchId;
    touch->startX = touch->x = p.x;
    touch->startY = touch->y = p.y;
    // The child the toolkit's own hit test finds gets the finger until the
    // pane decides otherwise.
    UIItem* hit = nullptr;
    // The base class's hit test is named explicitly: the pane's own override answers with the pane
    // itself and would not find the child.
    if (UIItem::hitTest(p, hit) && hit != nullptr && hit != this) {
        touch->targetSerial = hit->getSerial();
        hit->touchBegan(p, touchId, handler);
        claimTouch(handler); // the pane keeps routing the finger
    }
}

// kXMoveSize carries the whole distance since touch-down, not the step since the last message. A
// finger that went down at x 200 and is now at 140 reports -60; zeroMove reports 0 instead.
void UIMediaPane::sendSwipe(const UIMediaPaneTouch& touch, bool finalUpdate, bool withVelocity, bool zeroMove)
{
    UIMessage swipe(kUIMsgPaneSwipe);
    swipe.set(UIKey::kMediaPaneId, getSerial());
    swipe.set(UIKey::kXPositionAtStart, touch.startX);
    swipe.set(UIKey::kXMoveSize, zeroMove ? 0.0f : touch.x - touch.startX);
    swipe.set(UIKey::kFinalUpdate, finalUpdate);
    if (withVelocity) {
        swipe.set(UIKey::kXMoveVelocity, touch.velocityX);
    }
    sendMessage(swipe);
}

// Works in two stages: an undecided finger is first given a state, then the move is acted on by
// that state in the same call. Apart from a list drag that turns into a panel drag, or the
// reverse, the choice holds until the finger lifts.
void UIMediaPane::touchMoved(const UIPoint& p, int touchId)
{
    UIMediaPaneTouch* touch = findTouch(touchId);
    if (touch == nullptr) {
        return;
    }
    const double now = zo::vekit::currentTime();
    // The speed needs the previous point and time, so it is worked out before both are overwritten
    // below. A step from x 100 to 110 in 0.02 seconds gives 500 points per second; the first move
    // has no earlier time and leaves the speed at 0.
    if (touch->lastMoveTime > 0.0) {
        // Two moves in the same instant keep the last speed rather than divide by zero.
        const double elapsed = now - touch->lastMoveTime;
        if (elapsed > 0.0) {
            touch->velocityX = static_cast<float>((p.x - touch->x) / elapsed);
            touch->velocityY = static_cast<float>((p.y - touch->y) / elapsed);
        }
    }
    touch->lastMoveTime = now;
    touch->x = p.x;
    touch->y = p.y;

    const float dy = touch->y - touch->startY;
    const bool phonePanel = isPhone() && m_focusPanel != nullptr;
    if (touch->state == UIMediaPaneTouch::kUndecided) {
        // Sideways is tested first, so a move that passes both thresholds at once becomes a pane
        // swipe. The child has already had the touch-down and the earlier moves, hence its cancel.
        if (std::fabs(touch->x - touch->startX) > kSwipeThreshold) {
            touch->state = UIMediaPaneTouch::kPaneSwipe;
            if (UIItem* target = targetOf(*touch)) {
                target->touchCancelled(p, touchId);
            }
        } else if (phonePanel && touch->targetSerial == m_focusPanel->getSerial()
            && std::fabs(dy) > kVerticalThreshold) {
            const bool up = dy > 0;
            // Up closes an open panel and down opens a closed one. In the other two cases the
            // finger stays undecided, so it can still turn into a pane swipe or a drag the other
            // way.
            if ((up && m_focusOpen) || (!up && !m_focusOpen)) {
                touch->state = UIMediaPaneTouch::kFocusPanelDrag;
                setFocusPanelState(!up);
                if (UIItem* target = targetOf(*touch)) {
                    target->touchCancelled(p, touchId);
                }
            }
        } else if (phonePanel && m_table != nullptr && touch->targetSerial == m_table->getSerial()
            && std::fabs(dy) > kVerticalThreshold) {
            const bool up = dy > 0;
            const float scroll = m_table->getScrollRow();
            bool drag = false;
            bool open = false;
            // Taken together, an upward move closes an open panel wherever the list stands, while
            // a downward move opens a closed one just when the list is already pulled above its
            // top. Otherwise the list keeps the finger.
            if (scroll >= 0.0f && m_focusOpen && up) {
                drag = true;
            } else if (scroll < 0.0f && !m_focusOpen && !up) {
                drag = true;
                open = true;
            } else if (scroll < 0.0f && m_focusOpen && up) {
                drag = true;
            }
            if (drag) {
                touch->state = UIMediaPaneTouch::kFocusPanelDrag;
                setFocusPanelState(open);
                m_table->touchCancelled(p, touchId);
            } else {
                touch->state = UIMediaPaneTouch::kPassedOn;
            }
        } else if (std::fabs(dy) > kVerticalThreshold) {
            // Once passed on, a finger that scrolls vertically can no longer start a pane swipe,
            // however far it then drifts sideways.
            touch->state = UIMediaPaneTouch::kPassedOn;
        }
    } else if (touch->state == UIMediaPaneTouch::kPassedOn && m_table != nullptr
        && touch->targetSerial == m_table->getSerial()) {
        // Reached from the move after the one that passed the finger to the list, since it is the
        // else branch of the undecided case.
        UIMessage hideEntry(kUIMsgHideTextEntry);
        hideEntry.set(UIKey::kEnable, false);
        sendMessage(hideEntry);
        m_table->consumeTap(touchId);
    }

    if (touch->state == UIMediaPaneTouch::kFocusPanelDrag) {
        if (m_focusPanel != nullptr) {
            dragFocusPanel(*touch, p);
        }
        return;
    }
    if (touch->state == UIMediaPaneTouch::kPaneSwipe) {
        sendSwipe(*touch, false, false, false);
        return;
    }
    // Undecided fingers get here too, so the child follows the finger from its first point and not
    // just after a threshold is crossed.
    m_idle = false;
    if (UIItem* target = targetOf(*touch)) {
        target->touchMoved(p, touchId);
    }
}

// Moves the panel's lower edge with the finger. With top() at 600, a panel 300 high and a strip of
// 40, the edge runs from 300 (full) to 560 (strip). While m_focusOpen is false the distance counts
// from full, otherwise from the strip, so an upward drag of 100 from full gives 400.
void UIMediaPane::dragFocusPanel(UIMediaPaneTouch& touch, const UIPoint& p)
{
    const float strip = top() - kFocusStrip;
    const float full = top() - m_focusPanel->getHeight();
    const float edge = !m_focusOpen ? full + (touch.y - touch.startY) : strip - (touch.startY - touch.y);
    if (edge > strip) {
        m_focusOpen = false;
    }
    // The edge is held between the fully shown panel, the lowest position as y points up, and the
    // strip.
    const float clamped = edge < full ? full : (edge > strip ? strip : edge);
    if (m_table != nullptr && m_table->containsPoint(p) && edge > clamped) {
        // The panel is at its strip and the finger keeps pushing: the list scrolls on.
        touch.state = UIMediaPaneTouch::kPassedOn;
        touch.targetSerial = m_table->getSerial();
        // The list's touch starts as far below the finger as the edge went past the strip and is
        // then moved to the finger. With 12 points too many, the list receives exactly those 12 as
        // its first move.
        m_table->touchBegan(UIPoint(p.x, p.y - (edge - clamped)), touch.touchId, nullptr);
        m_table->touchMoved(p, touch.touchId);
        m_table->consumeTap(touch.touchId);
    }
    m_focusPanel->setOrigin(UIPoint(m_focusPanel->getOrigin().x, clamped));
    if (m_table != nullptr) {
        // The list hangs from the panel's lower edge: both origins have to be set from the same
        // clamped value, or a gap or overlap would show between them.
        m_table->setOrigin(UIPoint(m_table->getOrigin().x, clamped - m_table->getHeight()));
    }
    m_idle = false;
}

void UIMediaPane::touchEnded(const UIPoint& p, int touchId)
{
    std::size_t index = 0;
    UIMediaPaneTouch* touch = findTouch(touchId, &index);
    if (touch == nullptr) {
        return;
    }
    if (touch->state == UIMediaPaneTouch::kFocusPanelDrag) {
        if (m_focusPanel != nullptr) {
            // This is halfway between the two resting positions. With top() 600, height 300 and
            // strip 40 it is 430, the mean of 300 and 560; a panel released below it opens,
            // otherwise it closes.
            const float middle = top() - (m_focusPanel->getHeight() + kFocusStrip) / 2.0f;
            setFocusPanelOpen(m_focusPanel->getOrigin().y < middle, false);
        }
    } else if (touch->state == UIMediaPaneTouch::kPaneSwipe) {
        sendSwipe(*touch, true, true, false);
    } else {
        if (UIItem* target = targetOf(*touch)) {
            target->touchEnded(p, touchId);
        }
        invalidateCache();
    }
    removeTouch(index);
}

void UIMediaPane::touchCancelled(const UIPoint& p, int touchId)
{
    std::size_t index = 0;
    UIMediaPaneTouch* touch = findTouch(touchId, &index);
    if (touch == nullptr) {
        return;
    }
    if (touch->state == UIMediaPaneTouch::kPaneSwipe) {
        // A cancelled swipe is still reported as final, so the receiver learns that it is over,
        // but with no distance and no speed.
        sendSwipe(*touch, true, false, true);
    } else if (touch->state != UIMediaPaneTouch::kFocusPanelDrag) {
        if (UIItem* target = targetOf(*touch)) {
            target->touchCancelled(p, touchId);
        }
        invalidateCache();
    }
    removeTouch(index);
}

void UIMediaPane::childRemoved(int childSerial)
{
    for (std::size_t i = 0; i < m_touches.count(); ++i) {
        UIMediaPaneTouch* touch = m_touches[i];
        if (touch->targetSerial == childSerial) {
            if (UIItem* target = targetOf(*touch)) {
                target->touchCancelled(UIPoint(touch->x, touch->y), touch->touchId);
            }
            // The record stays without a target: the finger is still down, still blocks a second
            // one and can still become a pane swipe.
            touch->targetSerial = 0;
        }
    }
}

void UIMediaPane::cancelAllTouches()
{
    while (!m_touches.empty()) {
        const std::size_t before = m_touches.count();
        touchCancelled(UIPoint(0, 0), m_touches[0]->touchId);
        // Comparing the count makes the loop end: if a cancel did not take the record out, it is
        // removed here, so each round shortens the list.
        if (m_touches.count() == before) {
            m_touches.removeAt(0);
        }
    }
}

// A finger dragging the list down past its top opens the closed focus
// panel instead; true when it took the frame.
bool UIMediaPane::pullDownDuringUpdate()
{
    // m_table must not be null when this is called. It also catches fingers already passed on to
    // the list, which touchMoved would not decide again.
    for (std::size_t i = 0; i < m_touches.count(); ++i) {
        UIMediaPaneTouch* touch = m_touches[i];
        if (touch->targetSerial != m_table->getSerial() || m_table->getScrollRow() >= kPullDownDuringDrag) {
            continue;
        }
        m_table->scrollToRow(false, 0.0f, 0.0);
        touch->state = UIMediaPaneTouch::kFocusPanelDrag;
        setFocusPanelState(true);
        m_table->touchCancelled(UIPoint(touch->x, touch->y), touch->touchId);
        touch->targetSerial = 0;
        // The drag counts from this point on. Without the new start, the distance already used to
        // scroll the list would make the panel jump.
        touch->startX = touch->x;
        touch->startY = touch->y;
        return true;
    }
    return false;
}

} // namespace zo::kesk
