/*
 * Lays out and moves the tablet's panes by level, where a level is a horizontal slot and a higher
 * one lies further right. During a swipe, swipePane moves the dragged pane freely and dragRight or
 * dragLeft carries its neighbours along. On release, settle picks the nearest slot and shifts the
 * surrounding panes by the same number of levels. paneOrigin is the one source of slot positions,
 * so dragging and settling agree on where the slots are.
 */
#include "UIMediaBrowserTablet.h"

#include <algorithm>
#include <cmath>

#include "BrowserViewHelpers.h"
#include "BrowserViewTypes.h"
#include "UIMediaModeBar.h"
#include "UIMediaPane.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

using namespace browser_view;

using zo::vekit::Size;
using zo::vekit::UIPoint;

// The lambda runs while the program's static objects are initialised, so the class is registered
// without an explicit call.
const bool kUIMediaBrowserTabletRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIMediaBrowserTablet> registrar("uimediabrowser");
    return true;
}();

namespace {

constexpr float kRubberBand = 0.2f; // share of the finger's travel past the chain's end
constexpr float kPushedApart = 0.33f; // panes right of a dragged one keep this share of a pane apart
constexpr float kStackedStep = 40.0f; // points between panes stacked left of a dragged one

} // namespace

// Two panes share the space beside the mode bar: 1000 points with a bar of 100 gives panes 450
// wide.
Size<float> UIMediaBrowserTablet::paneSize() const
{
    return Size<float>((getWidth() - modeBarWidth()) / 2.0f, paneHeight());
}

// For a browser at x 0, 1000 wide with a bar of 100, slot 2 is at 100, slot 3 at 218 and slot 4 at
// 550. Level 0 and levels above 4 start at the right edge, 1000, out of view.
UIPoint UIMediaBrowserTablet::paneOrigin(int level, int) const
{
    const UIPoint origin = getOrigin();
    const float bar = modeBarWidth();
    float x = origin.x + getWidth();
    switch (level) {
    case 0:
        break;
    case 1:
        // The search pane starts right of the mode bar, whose buttons stay
        // in reach; other panes tuck under the mode bar.
        x = m_searchActive ? origin.x + bar : origin.x - kPaneOverlap;
        break;
    case 2:
        x = origin.x + bar;
        break;
    case 3:
        x = origin.x + bar + kPeekOffset;
        break;
    case 4:
        x = origin.x + std::round(paneSize().width) + bar;
        break;
    default:
        break;
    }
    const UIPoint corner(x, origin.y);
    // Snapping waits until the browser stands still, as it would make panes jitter against a
    // moving parent.
    return isPositionAnimating() ? corner : snapToPixels(corner);
}

// Keeps the chain connected while a pane moves right. With panes 450 wide and the dragged one at
// 700, a left neighbour at 100 is 600 away and gets pulled to 250; a right neighbour is pushed to
// at least 700 + 148.5.
void UIMediaBrowserTablet::dragRight(int index)
{
    const float width = paneSize().width;
    for (int i = index; i >= 1; --i) {
        UIMediaPane* left = pane(i - 1);
        const float rightX = pane(i)->getOrigin().x;
        if (rightX - left->getOrigin().x > width) {
            left->setOrigin(UIPoint(rightX - width, left->getOrigin().y));
        }
    }
    for (int i = index + 1; i < paneCount() && pane(i)->level() <= 4; ++i) {
        const float leftX = pane(i - 1)->getOrigin().x;
        if (pane(i)->getOrigin().x - leftX < kPushedApart * width) {
            pane(i)->setOrigin(UIPoint(leftX + kPushedApart * width, pane(i)->getOrigin().y));
        }
    }
}

// Panes on the left are pushed ahead of the dragged one, 40 points apart, but not past slot 2;
// pane 0 is not moved. Going outward from the dragged pane means each distance is measured from a
// neighbour already in its new place.
void UIMediaBrowserTablet::dragLeft(int index)
{
    const float width = paneSize().width;
    const float firstSlot = paneOrigin(2, 0).x;
    for (int i = index - 1; i >= 1 && index > 1 && pane(i)->level() >= 3; --i) {
        const float rightX = pane(i + 1)->getOrigin().x;
        if (rightX - pane(i)->getOrigin().x < kStackedStep) {
            pane(i)->setOrigin(UIPoint(std::max(rightX - kStackedStep, firstSlot), pane(i)->getOrigin().y));
        }
    }
    for (int i = index + 1; i < paneCount() && pane(i)->hasContent(); ++i) {
        UIMediaPane* p = pane(i);
        // A parked pane is about to come into view, so it is marked for redrawing.
        if (p->level() >= kParked) {
            p->setRedrawAfterLayout(true);
        }
        const float leftX = pane(i - 1)->getOrigin().x;
        if (p->getOrigin().x - leftX > width) {
            p->setOrigin(UIPoint(leftX + width, p->getOrigin().y));
            p->setHidden(false);
        }
    }
}

void UIMediaBrowserTablet::swipePane(int index, bool finalUpdate, float moveX)
{
    UIMediaPane* dragged = pane(index);
    // The root pane, the search state and a pane in slot 1 do not take part in swiping.
    if (index == 0 || m_searchActive || dragged == nullptr || dragged->level() == 1) {
        return;
    }
    int last = -1;
    for (int i = 1; i < paneCount(); ++i) {
        if (pane(i)->hasContent()) {
            last = i;
        }
    }
    const UIPoint base = paneOrigin(dragged->level(), index);
    UIPoint pos(std::max(base.x + moveX, paneOrigin(2, index).x), base.y);
    if (index == last && moveX < 0.0f) {
        // The last pane with content resists a leftward pull: from 550, a move of -100 brings it
        // to 530 instead of 450.
        pos.x = std::max(base.x + kRubberBand * moveX, paneOrigin(2, index).x);
    }
    if (!finalUpdate) {
        dragged->setOrigin(pos);
        if (moveX >= 0.0f) {
            dragRight(index);
        } else {
            dragLeft(index);
        }
        return;
    }
    // Settling uses the finger's full travel, without the resistance or the limit at slot 2 that
    // apply while dragging.
    settle(index, base.x + moveX);
}

void UIMediaBrowserTablet::settle(int index, float x)
{
    UIMediaPane* dragged = pane(index);
    const int level = dragged->level();
    int best = level;
    float nearest = getWidth();
    // Starting at level - 1 limits a leftward swipe to one slot, while a rightward one may go
    // several. A pane at level 4 released at x 250, with slots at 218 and 550, picks level 3.
    for (int candidate = std::max(level - 1, 0); candidate <= kParked; ++candidate) {
        const float distance = std::fabs(paneOrigin(candidate, index).x - x);
        if (distance < nearest) {
            nearest = distance;
            best = candidate;
        }
    }
    UIMediaPane* next = pane(index + 1);
    // Between slots 2 and 3 the pane moves alone, merely covering or uncovering the one beneath;
    // the rest of the chain stays put.
    if (level == 3 && best == 2) {
        placePane(index, 2, true);
        markLastVisiblePaneCurrent();
        return;
    }
    if (level == 2 && best == 3 && next != nullptr && next->level() != 3) {
        placePane(index, 3, true);
        markLastVisiblePaneCurrent();
        return;
    }
    const int count = paneCount();
    if (index == 1 && count > 2 && !pane(2)->hasContent()) {
        best = std::min(best, 4);
    }
    // With nothing to its right, a pane may not go below level 4, or the right half would be left
    // empty.
    if (next == nullptr || !next->hasContent()) {
        best = std::max(best, 4);
    }
    if (index == 1 && count == 2) {
        best = 4;
    }
    // The dragged pane's change applies to panes up to two places away: going from 4 to 3 gives
    // -1, so a left neighbour at 3 goes to 2 and a right one at 5 comes to 4.
    const int shift = best - level;
    std::vector<int> newLevels(static_cast<std::size_t>(count), -1);
    const int first = std::max(index - 2, 0);
    // Runs from right to left, so the level chosen for the right neighbour is known when a pane is
    // compared with it.
    for (int k = std::min(index + 2, count - 1); k >= first; --k) {
        UIMediaPane* p = pane(k);
        if (k >= 2 && !p->hasContent()) {
            continue;
        }
        if (k >= 1 && pane(k - 1)->level() >= kParked) {
            continue;
        }
        const int lk = p->level();
        const int n = lk + shift;
        UIMediaPane* after = pane(k + 1);
        int chosen;
        if (lk == 2 && n < 2) {
            chosen = 2;
        } else if ((k == 0 || (after != nullptr && after->hasContent()))
            && (k < 2 || k == count - 1 || (after != nullptr && after->level() < kParked))) {
            chosen = k == 0 ? 2 : n;
            const int rightLevel = k + 1 < count ? newLevels[static_cast<std::size_t>(k + 1)] : -1;
            // A pane left of the dragged one steps one level lower when it would share the right
            // neighbour's slot, though not below 2.
            if (k < index && rightLevel >= 0 && chosen == rightLevel) {
                chosen = std::max(chosen - 1, 2);
            }
            if (k == 1 && count > 2 && pane(2)->level() >= kParked) {
                chosen = 4;
            }
        } else {
            chosen = std::max(n, 4);
        }
        chosen = std::min(chosen, kParked);
        newLevels[static_cast<std::size_t>(k)] = chosen;
        placePane(k, chosen, true);
    }
    markLastVisiblePaneCurrent();
}

void UIMediaBrowserTablet::revealAsset(const AssetResID& asset)
{
    if (asset.isNull()) {
        return;
    }
    // Mode 0 means the preferences are showing; their chain has to come back before a detail pane
    // can be attached to it.
    if (currentMode() == 0) {
        closePreferences();
    }
    // Index of the pane the detail opens beside. With lists at 0 and 1 and a detail at 2, it ends
    // as 1, so the old detail's place is used again.
    int after = paneCount() - 1;
    for (int i = 0; i < paneCount(); ++i) {
        UIMediaPane* p = pane(i);
        if (i == 0 && isDetailKind(p->kind())) {
            zo::logger::Logger::instance().logf(" ** Uh oh, there is no root pane in the media browser.\n");
            continue;
        }
        if (!p->hasContent()) {
            if (i == 0) {
                break;
            }
            after = isDetailKind(pane(i - 1)->kind()) ? i - 2 : i - 1;
            break;
        }
        if (i > 0 && isDetailKind(p->kind())) {
            after = i - 1;
            break;
        }
    }
    showAssetDetail(after, asset);
}

// Goes back by raising visible panes one level, right to left: levels 2, 3 and 4 become 3, 4 and
// 5. Pane 0 is not touched.
void UIMediaBrowserTablet::popPane()
{
    const int count = paneCount();
    if (count > 2 && pane(1)->level() <= 4 && pane(2)->level() >= kParked) {
        placePane(1, 4, true);
        return;
    }
    int movedFrom = -1;
    for (int i = count - 1; i >= 1; --i) {
        UIMediaPane* p = pane(i);
        const int level = p->level();
        if (level < 2 || level > 4) {
            continue;
        }
        if (i == 1 && level == 4) {
            return;
        }
        // Two panes stacked at one level part here: the upper one has moved right and uncovers
        // this one, which stays.
        if (level == movedFrom) {
            return;
        }
        movedFrom = level;
        placePane(i, level + 1, true);
    }
}

} // namespace zo::kesk
