/*
 * Places and moves the phone's panes, which share one slot beside the mode bar or wait parked
 * beyond the right edge. paneOrigin() and paneSize() define that slot; swipePane() moves panes
 * directly while the finger is down and on release hands them to placePane() with a level.
 */
#include "UIMediaBrowserPhone.h"

#include <algorithm>

#include "BrowserViewHelpers.h"
#include "UIMediaModeBar.h"
#include "UIMediaPane.h"

namespace zo::kesk {

using namespace browser_view;

using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

constexpr float kRubberBand = 0.2f; // share of the finger's travel past the chain's ends

} // namespace

Size<float> UIMediaBrowserPhone::paneSize() const
{
    return Size<float>(getWidth() - modeBarWidth() + kPaneOverlap, paneHeight());
}

UIPoint UIMediaBrowserPhone::paneOrigin(int level, int) const
{
    // While searching too: the mode column's place keeps the back and decks
    // buttons, which the panes must not cover.
    const UIPoint origin = getOrigin();
    float x = origin.x + modeBarWidth() - kPaneOverlap;
    // A parked pane lies one full browser width further right, out of view.
    if (level >= kParked) {
        x = origin.x + modeBarWidth() - kPaneOverlap + getWidth();
    }
    const UIPoint corner(x, origin.y);
    return isPositionAnimating() ? corner : snapToPixels(corner);
}

void UIMediaBrowserPhone::swipePane(int index, bool finalUpdate, float moveX)
{
    UIMediaPane* dragged = pane(index);
    if (dragged == nullptr || dragged->level() == 1) {
        return;
    }
    int last = -1;
    for (int i = 0; i < paneCount(); ++i) {
        if (pane(i)->hasContent()) {
            last = i;
        }
    }
    const UIPoint base = paneOrigin(dragged->level(), index);
    UIPoint pos(base.x + moveX, base.y);
    // Pulling the first pane right or the last one left has nothing to uncover, so the pane
    // follows at a fifth: 100 points of travel move it 20.
    if ((index == 0 && moveX > 0.0f) || (index == last && moveX < 0.0f)) {
        pos.x = base.x + kRubberBand * moveX;
    }
    UIMediaPane* next = pane(index + 1);
    if (!finalUpdate) {
        dragged->setOrigin(pos);
        if (moveX >= 0.0f) {
            return;
        }
        if (next != nullptr && next->hasContent()) {
            if (next->level() >= kParked) {
                next->setRedrawAfterLayout(true);
            }
            // The slot ends at the browser's right edge, so the next pane enters exactly there and
            // follows the finger while the dragged one stays at its base.
            next->setOrigin(UIPoint(pos.x + paneSize().width, pos.y));
            next->setHidden(false);
            if (index != last) {
                dragged->setOrigin(base);
            }
        }
        for (int i = 0; i < index; ++i) {
            pane(i)->setOrigin(dragged->getOrigin());
        }
        return;
    }
    // The release decides by the share of the browser's width travelled;
    // without a width there is nothing to measure against.
    if (getWidth() <= 0.0f) {
        return;
    }
    // Uses the damped position: at width 400 a move of 300 gives 0.75 and parks an inner pane, but
    // only 0.15 on the first, which returns to its place.
    const float ratio = (pos.x - base.x) / getWidth();
    if (ratio > 0.5f) {
        placePane(index, kParked, true);
    } else if (ratio > 0.0f) {
        placePane(index, 2, true);
    } else if (ratio > -0.5f) {
        placePane(index, 2, true);
        if (next != nullptr) {
            placePane(index + 1, kParked, true);
        }
    } else if (next != nullptr && next->hasContent()) {
        placePane(index + 1, 2, true);
    } else {
        placePane(index, 2, true);
    }
    for (int i = 0; i < index; ++i) {
        placePane(i, 2, true);
    }
    markLastVisiblePaneCurrent();
}

void UIMediaBrowserPhone::revealAsset(const AssetResID& asset)
{
    if (asset.isNull()) {
        return;
    }
    // The detail goes behind the first pane, or starts the chain with -1 when there is none.
    showAssetDetail(m_panes.empty() ? -1 : 0, asset);
}

void UIMediaBrowserPhone::popPane()
{
    // Stops above index 0, so the first pane is never popped.
    for (int i = paneCount() - 1; i >= 1; --i) {
        const int level = pane(i)->level();
        if (level >= 2 && level <= 4) {
            placePane(i, kParked, true);
            markLastVisiblePaneCurrent();
            break;
        }
    }
    updatePaneHeader();
}

} // namespace zo::kesk
