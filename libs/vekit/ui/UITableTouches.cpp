// UITable: touches, scrolling physics, the scroll indicator, index scrubbing
// and row dragging.

#include <algorithm>
#include <cmath>

#include "vekit/base/CurrentTime.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/IUITableDelegate.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableCell.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::vekit {

namespace {

// Width of the scroll strip along the right edge, in points.
constexpr float kStripWidth = 30.0f;
// Seconds of the indicator's fades, and of the index's fade after scrubbing.
constexpr float kIndicatorFade = 0.25f;
constexpr float kIndexFade = 0.5f;
// Scroll indicator: width, shortest length and inset from the right edge.
constexpr float kIndicatorWidth = 8.0f;
// Takes effect on long lists: a 480 point table over 9600 points of rows would otherwise get a 24
// point indicator.
constexpr float kIndicatorMinLength = 32.0f;
constexpr float kIndicatorInset = 8.0f;
constexpr float kScrubWidth = 25.0f;
// Momentum within this many points of the start snaps to it.
constexpr float kTopSnap = 3.0f;
// Rubber band factors per move while dragging and per frame after release.
constexpr float kDragBand = 0.5f;
// Each use closes this share of the remaining overshoot: 100 points beyond the edge become 67,
// then about 45.
constexpr float kReleaseBand = 0.33f;
// Auto-scroll of a row drag near an edge: seconds per row, 0.02 to 0.1.
constexpr float kEdgeScrollBase = 0.02f;
constexpr float kEdgeScrollRange = 0.08f;

} // namespace

// Returns null for a touch without a record, and writes the index only on a match.
UIScrollerTouch* UITable::findTouch(int touchId, size_t* index) const
{
    for (size_t i = 0; i < m_touches.count(); ++i) {
        if (m_touches[i]->touchId == touchId) {
            if (index) {
                *index = i;
            }
            return m_touches[i];
        }
    }
    return nullptr;
}

UITableCell* UITable::visibleCellAt(const UIPoint& p) const
{
    for (UITableCell* cell : m_visibleCells) {
        if (cell->containsPoint(p)) {
            return cell;
        }
    }
    return nullptr;
}

// Records hold the target's serial number instead of a pointer, so the item is looked up afresh at
// each use. Serial 0 means no target.
UIItem* UITable::targetOf(const UIScrollerTouch& touch)
{
    UIItem* target = nullptr;
    if (touch.targetSerial != 0) {
        findBySerial(touch.targetSerial, target);
    }
    return target;
}

// Searches m_allCells rather than the visible ones, so the dragged cell is found whichever list it
// is in at the moment.
UITableCell* UITable::draggedCell() const
{
    for (size_t i = 0; i < m_touches.count(); ++i) {
        const UIScrollerTouch* touch = m_touches[i];
        if (touch->state == UIScrollerTouch::kRowDrag && touch->targetSerial != 0) {
            for (UITableCell* cell : m_allCells) {
                if (cell->getSerial() == touch->targetSerial) {
                    return cell;
                }
            }
        }
    }
    return nullptr;
}

// Measures speed over a ring of the last four positions, which is steadier than the last two
// alone. Once the ring is full, the slot after the newest holds the oldest sample: the sixth goes
// into slot 1 and is compared with slot 2. If no time has passed, the former velocity stays.
void UITable::addVelocitySample()
{
    const double now = currentTime();
    const int written = m_sampleCount;
    m_samples[m_sampleCount % 4] = VelocitySample { m_contentTop, now };
    m_sampleCount += 1;
    const VelocitySample& oldest = m_samples[written < 4 ? 0 : m_sampleCount % 4];
    const double dt = now - oldest.time;
    if (dt > 0) {
        const float measured = static_cast<float>((m_contentTop - oldest.contentTop) / dt);
        m_velocity = std::clamp(measured, -m_maxVelocity, m_maxVelocity);
    }
}

void UITable::touchBegan(const UIPoint& p, int touchId, UIItem** handler)
{
    claimTouch(handler);
    // One touch is followed at a time. A second finger gets no record, so its moves and its end
    // find nothing and are ignored.
    if (!m_touches.empty()) {
        return;
    }
    if (m_removalPending) {
        // Let a removal that ends now report before the touch is handled.
        for (UITableCell* cell : m_visibleCells) {
            // Moving the start back by the whole duration makes the animation count as run out, so
            // the step from the root below can finish it.
            if (cell->isAlphaAnimating() && cell->alphaAnimation()) {
                cell->alphaAnimation()->startTime -= cell->alphaAnimation()->duration();
            }
            if (cell->isPositionAnimating() && cell->positionAnimation()) {
                cell->positionAnimation()->startTime -= cell->positionAnimation()->duration();
            }
        }
        if (UIItem* root = getRoot()) {
            root->stepAnimations();
        }
    }
    // Created after the removal has been finished off, because a delegate that reloads during that
    // step deletes the touch records.
    auto* touch = new UIScrollerTouch();
    touch->touchId = touchId;
    touch->start = touch->current = p;
    // The finger's place relative to the content. With the content top at 500, a touch at y 300
    // stores -200; a move to 340 then puts the content top at 540.
    touch->startInContent = UIPoint(p.x - m_contentX, p.y - m_contentTop);
    touch->startRow = getScrollRow();
    m_touches.add(touch);

    const UIPoint origin = getOrigin();
    if (getHeight() > 0 && m_totalHeight > getHeight() && (m_indexMode == 2 || m_indexMode == 3)) {
        const float right = origin.x + getWidth();
        if (p.x >= right - kStripWidth && p.x <= right && p.y >= origin.y && p.y <= top()) {
            // The press itself scrolls, without waiting for a first move.
            touch->state = UIScrollerTouch::kScrollStrip;
            scrollBarTouch(p);
        }
    }
    if (UITableCell* cell = visibleCellAt(p)) {
        // Tested after the strip, so an accessory lying under the strip still turns the touch into
        // a row drag. The early return keeps the press from the cell's children.
        if (cell->isAccessoryHit(p)) {
            touch->state = UIScrollerTouch::kRowDrag;
            touch->targetSerial = cell->getSerial();
            m_dragOriginRow = cell->rowIndex();
            return;
        }
    }
    UIItem* hit = nullptr;
    // The base class's test is named explicitly because the table's own hitTest stops at the table
    // and would not yield a child.
    if (UIItem::hitTest(p, hit) && hit && hit != this) {
        touch->targetSerial = hit->getSerial();
    }
    if (UIItem* target = targetOf(*touch)) {
        target->touchBegan(p, touchId, handler);
    }
    // Starts the ring anew, so the speed at release comes from this touch alone.
    m_samples[0] = VelocitySample { m_contentTop, currentTime() };
    m_sampleCount = 1;
}

void UITable::touchMoved(const UIPoint& p, int touchId)
{
    UIScrollerTouch* touch = findTouch(touchId, nullptr);
    if (!touch) {
        return;
    }
    touch->current = p;
    // A pending touch may still become a tap. Passing a threshold gives it to the table, and the
    // child that received the press is told it is cancelled.
    if (touch->state == UIScrollerTouch::kPending) {
        if (std::fabs(p.y - touch->start.y) > m_verticalThreshold) {
            touch->state = UIScrollerTouch::kVerticalScroll;
            if (UIItem* target = targetOf(*touch)) {
                target->touchCancelled(p, touchId);
            }
        }
        // Tested second, so one move that passes both thresholds, such as 25 points down and 45
        // across with the defaults, ends as horizontal.
        if (std::fabs(p.x - touch->start.x) > m_horizontalThreshold) {
            touch->state = UIScrollerTouch::kHorizontal;
            if (UIItem* target = targetOf(*touch)) {
                target->touchCancelled(p, touchId);
            }
        }
    }
    switch (touch->state) {
    case UIScrollerTouch::kRowDrag:
        // Only requests a layout; the dragging itself happens in stepRowDrag, which reads the
        // touch's current point.
        m_movedThisFrame = true;
        break;
    case UIScrollerTouch::kScrollStrip:
        scrollBarTouch(p);
        break;
    case UIScrollerTouch::kVerticalScroll:
        m_contentTop = p.y - touch->startInContent.y;
        // Applied before the sample is taken, so the measured speed is that of the content as held
        // back at the edge, not that of the finger.
        clampScrollOffset(kDragBand);
        addVelocitySample();
        m_movedThisFrame = true;
        break;
    default:
        if (UIItem* target = targetOf(*touch)) {
            target->touchMoved(p, touchId);
        }
        break;
    }
}

void UITable::touchEnded(const UIPoint& p, int touchId)
{
    size_t index = 0;
    UIScrollerTouch* record = findTouch(touchId, &index);
    if (!record) {
        return;
    }
    // A copy: the delegate may reload inside its calls, which deletes every
    // touch record, this one too.
    const UIScrollerTouch touch = *record;
    switch (touch.state) {
    case UIScrollerTouch::kPending: {
        UITableCell* cell = visibleCellAt(touch.current);
        // isTapAccepted is asked before tapConsumed is looked at, so a cell may act on its own
        // controls even for a consumed tap. The target is looked up after the delegate's call
        // because that call may have removed it.
        if (cell && cell->isTapAccepted(touch.start, touch.current) && !touch.tapConsumed && m_delegate) {
            m_delegate->rowTapped(this, touch.current, cell->rowId(), touchId);
            if (UIItem* target = targetOf(touch)) {
                target->touchCancelled(p, touchId);
            }
        } else if (UIItem* target = targetOf(touch)) {
            target->touchEnded(p, touchId);
        }
        break;
    }
    case UIScrollerTouch::kVerticalScroll:
        // Makes the first momentum step start with no elapsed time. The velocity from the last
        // samples carries on from here.
        m_lastMomentumStep = 0;
        break;
    case UIScrollerTouch::kScrollStrip:
        scrollBarTouch(p);
        if (m_indexMode == 3) {
            m_scrollIndicator->animateAlpha(0, kIndexFade, UIAnimation::kEaseInOut, false, 0);
            m_indexOverlay->animateAlpha(0, kIndexFade, UIAnimation::kEaseInOut, false, 0);
        }
        break;
    case UIScrollerTouch::kRowDrag: {
        // The finger's last place is laid out first: on a slow frame its
        // last move and its lift come together, and the report would name
        // the row where the layout before left it.
        if (m_movedThisFrame) {
            layoutCells();
        }
        // Asks for one more layout on the next tick, when the touch is gone and the cell no longer
        // follows the finger.
        m_movedThisFrame = true;
        UITableCell* cell = draggedCell();
        if (cell && m_delegate) {
            m_delegate->rowMoved(this, m_dragOriginRow, cell->rowIndex());
        }
        break;
    }
    default:
        break;
    }
    // Searched again because the delegate may have deleted the record. It is removed last since
    // draggedCell finds its cell through it.
    if (findTouch(touchId, &index)) {
        m_touches.removeAt(index);
    }
}

void UITable::touchCancelled(const UIPoint& p, int touchId)
{
    size_t index = 0;
    UIScrollerTouch* record = findTouch(touchId, &index);
    if (!record) {
        return;
    }
    const UIScrollerTouch touch = *record;
    // Returns at once to the row noted in the record, and clearing the velocity below keeps
    // momentum from carrying the list away again.
    scrollToRow(true, touch.startRow, 0);
    m_velocity = 0;
    if (UIItem* target = targetOf(touch)) {
        target->touchCancelled(p, touchId);
    }
    if (findTouch(touchId, &index)) {
        m_touches.removeAt(index);
    }
}

void UITable::childRemoved(int childSerial)
{
    for (size_t i = 0; i < m_touches.count(); ++i) {
        UIScrollerTouch* touch = m_touches[i];
        if (touch->targetSerial == childSerial) {
            if (UIItem* target = targetOf(*touch)) {
                target->touchCancelled(touch->current, touch->touchId);
            }
            // Later events of this touch then no longer look for the removed child.
            touch->targetSerial = 0;
        }
    }
}

void UITable::consumeTap(int touchId)
{
    // The delegate then gets no rowTapped for this touch; the child under it receives a normal end
    // instead.
    if (UIScrollerTouch* touch = findTouch(touchId, nullptr)) {
        touch->tapConsumed = true;
    }
}

void UITable::setDragThresholds(float horizontal, float vertical)
{
    // A negative value leaves that threshold as it is; 0 lets the slightest movement count.
    if (horizontal >= 0) {
        m_horizontalThreshold = horizontal;
    }
    if (vertical >= 0) {
        m_verticalThreshold = vertical;
    }
}

// --- Momentum, rubber band and the per-frame update ---

void UITable::updateScrolling()
{
    // While a finger is down the content follows it alone, without momentum or the release band.
    if (!m_touches.empty()) {
        return;
    }
    if (std::fabs(m_velocity) > m_momentumThreshold) {
        const double now = currentTime();
        // The first step after a release has dt 0: it moves nothing and just notes the time.
        const double dt = m_lastMomentumStep == 0 ? 0 : now - m_lastMomentumStep;
        // A frame as long as m_decayTime halves the velocity; shorter frames take off less.
        m_velocity *= static_cast<float>(m_decayTime / (dt + m_decayTime));
        m_contentTop += static_cast<float>(dt * m_velocity);
        m_movedThisFrame = true;
        m_lastMomentumStep = now;
        if (std::fabs(m_velocity) < m_momentumThreshold && std::fabs(m_contentTop - top()) < kTopSnap) {
            m_contentTop = top();
        }
    } else {
        m_lastMomentumStep = 0;
    }
    clampScrollOffset(kReleaseBand);
}

void UITable::clampScrollOffset(float factor)
{
    // The content top may lie between these two. A 480 point table at y 0 with 1000 points of rows
    // allows 480 to 1000, that is offsets 0 to 520. Rows that fit leave both limits equal, so the
    // list returns to its start. Overshoot within m_edgeTolerance is left alone; the shrinking
    // steps would otherwise keep requesting layouts.
    const float lowest = top();
    const float highest = getOrigin().y + std::max(m_totalHeight, getHeight());
    if (lowest - m_contentTop > m_edgeTolerance) {
        m_contentTop += (lowest - m_contentTop) * factor;
        m_movedThisFrame = true;
    } else if (m_contentTop - highest > m_edgeTolerance) {
        m_contentTop += (highest - m_contentTop) * factor;
        m_movedThisFrame = true;
    }
}

void UITable::updateTick()
{
    updateScrolling();
    if (m_scrollAnimation) {
        UIAnimation::Values values;
        const bool finished = m_scrollAnimation->step(values);
        // The animation's centre y carries a scroll offset, not a position, hence the added top().
        // It runs after updateScrolling and so overrides momentum in the same tick.
        m_contentTop = values.center.y + top();
        if (finished) {
            m_scrollAnimation.reset();
        }
        m_movedThisFrame = true;
    }
    if (m_movedThisFrame) {
        if (!m_indicatorShown) {
            m_scrollIndicator->animateAlpha(1, kIndicatorFade, UIAnimation::kEaseInOut, false, 0);
            m_indicatorShown = true;
        }
        layoutCells();
        m_movedThisFrame = false;
    } else if (m_indicatorShown) {
        m_scrollIndicator->animateAlpha(0, kIndicatorFade, UIAnimation::kEaseInOut, false, 0);
        m_indicatorShown = false;
    }
}

void UITable::scrollToRow(bool clampToLastPage, float row, double duration)
{
    // NaN would pass through the clamp below and make the conversion to int undefined.
    if (!std::isfinite(row)) {
        row = 0;
    }
    if (m_rowCount > 0) {
        // The row at the top edge when the list is scrolled to its end. With 1000 points of 48
        // point rows in a 480 point table, offset 520 falls in row 10, which becomes the limit.
        const int lastPage = rowAtOffset(m_totalHeight - getHeight());
        row = std::clamp(row, 0.0f, static_cast<float>(m_rowCount - 1));
        if (clampToLastPage) {
            row = std::min(row, static_cast<float>(std::max(lastPage, 0)));
        }
        const int i = static_cast<int>(row);
        const UITableDataItem* record = &m_rows[static_cast<size_t>(i)];
        // The fraction counts in the row's own height: row 2.5 with 48 point rows gives 96 + 24 =
        // 120.
        const float target = record->offset + (row - static_cast<float>(i)) * record->height;
        if (duration > 0) {
            m_scrollAnimation = std::make_unique<UIAnimation>();
            m_scrollAnimation->flags = UIAnimation::kCenter;
            m_scrollAnimation->fromCenter = UIPoint(0, m_contentTop - top());
            m_scrollAnimation->toCenter = UIPoint(0, target);
            m_scrollAnimation->currentCenter = m_scrollAnimation->fromCenter;
            m_scrollAnimation->setDuration(static_cast<float>(duration));
            m_scrollAnimation->setEasing(UIAnimation::kEaseInOut);
            m_scrollAnimation->restart();
        } else {
            m_contentTop = target + top();
            layoutCells();
        }
    }
    // An open touch takes this as its return point, so a later cancel goes back here and not to
    // where the finger came down.
    for (size_t i = 0; i < m_touches.count(); ++i) {
        m_touches[i]->startRow = row;
    }
}

// The reverse of scrollToRow: offset 120 with 48 point rows gives 2.5. The empty list returns
// early because the record lookup needs a row.
float UITable::getScrollRow() const
{
    if (m_rowCount <= 0) {
        return 0;
    }
    const float offset = m_contentTop - top();
    const int i = rowAtOffset(offset);
    const UITableDataItem* record = &m_rows[static_cast<size_t>(i)];
    // A row of height 0 has no part scrolled away.
    const float fraction = record->height > 0 ? (offset - record->offset) / record->height : 0;
    return static_cast<float>(i) + fraction;
}

bool UITable::isIdle() const
{
    // The indicator's alpha counts too, so the table is busy until its fade-out has ended.
    if (std::fabs(m_velocity) > m_momentumThreshold || m_scrollIndicator->getAlpha() > 0 || isPositionAnimating()
        || isAlphaAnimating() || m_removalPending) {
        return false;
    }
    for (const UITableCell* cell : m_visibleCells) {
        if (cell->anyChildAnimating()) {
            return false;
        }
    }
    return true;
}

// --- Indicator, strip and index ---

void UITable::updateScrollIndicator()
{
    const UIPoint center = getCenter();
    const float h = getHeight();
    const UIScrollerTouch* touch = m_touches.first();
    if (touch && touch->state == UIScrollerTouch::kScrollStrip && m_indexMode == 3) {
        m_scrollIndicator->setCenterAndSize(m_indexBar->getCenter(), Size<float>(kScrubWidth, h));
        return;
    }
    // Rows that fit leave the indicator where it is, and the division by the scrollable height
    // below cannot meet zero.
    if (m_totalHeight <= 0 || m_totalHeight <= h) {
        return;
    }
    const float ratio = h / m_totalHeight;
    const float length = std::max(ratio * h, kIndicatorMinLength);
    const float fraction = (m_contentTop - top()) / (m_totalHeight - h);
    // With y up, fraction 0 puts the indicator at the upper end. For 480 points over 960 it is 240
    // long and its centre runs from 120 above the middle to 120 below.
    m_scrollIndicator->setCenterAndSize(
        UIPoint(center.x + getWidth() / 2 - kIndicatorInset, center.y - (fraction - 0.5f) * h * (1 - ratio)),
        Size<float>(kIndicatorWidth, length));
}

void UITable::scrollBarTouch(const UIPoint& p)
{
    const float h = getHeight();
    if (h <= 0) {
        return;
    }
    // 0 at the top edge and 1 at the bottom; a finger beyond either end holds the end value.
    const float fraction = std::clamp((top() - p.y) / h, 0.0f, 1.0f);
    if (m_indexMode == 3) {
        if (m_indexRows.size() == 27) {
            // Entry 0 is '#', 1 to 26 are A to Z. Halfway down gives 13, the letter M; Z needs the
            // very bottom.
            const int letter = std::clamp(static_cast<int>(fraction * 26), 0, 26);
            const int row = std::clamp(m_indexRows[static_cast<size_t>(letter)], 0, m_rowCount);
            scrollToRow(true, static_cast<float>(row), 0);
            const char text[2] = { letter == 0 ? '#' : static_cast<char>('A' + letter - 1), '\0' };
            m_indexOverlay->setText(text);
            m_indexOverlay->setAlpha(0.5f);
        }
        m_scrollIndicator->setAlpha(0.6f);
        return;
    }
    // Maps the strip's length onto the scrollable part: halfway down a 480 point table with 1000
    // points of rows gives offset 260.
    m_contentTop = getCenter().y + h / 2 + fraction * (m_totalHeight - h);
    layoutCells();
    m_scrollIndicator->setAlpha(1);
    // Lets updateTick fade the indicator out on the next tick without movement.
    m_indicatorShown = true;
}

// --- Row drag ---

UITableCell* UITable::stepRowDrag(float* centerY)
{
    UITableCell* cell = draggedCell();
    const UIScrollerTouch* touch = m_touches.first();
    if (!cell || !touch || m_rowCount <= 0) {
        return nullptr;
    }
    // A cell without a row index falls back to the row where the drag began.
    const int idx = std::clamp(cell->rowIndex() < 0 ? m_dragOriginRow : cell->rowIndex(), 0, m_rowCount - 1);
    const float originY = getOrigin().y;
    float y = std::clamp(touch->current.y, originY - 60, top() + 60);
    const int n = rowAtOffset(m_contentTop - y);
    // Neighbours trade places, one place at a time towards the finger: a
    // finger that crossed several rows since the last layout (a slow
    // frame) moves the dragged row there and the rows between by one, as
    // the list's own move does, rather than swapping two rows. Cells follow
    // their rows by key; offsets stay with the places, in place order.
    const int step = n > idx ? 1 : -1;
    // Going from place 2 to 5, rows C D E F become D E F C.
    for (int at = idx; at != n; at += step) {
        UITableDataItem* a = &m_rows[static_cast<size_t>(at)];
        UITableDataItem* b = &m_rows[static_cast<size_t>(at + step)];
        std::swap(a->rowInfo, b->rowInfo);
        std::swap(a->selected, b->selected);
        std::swap(a->highlighted, b->highlighted);
        std::swap(a->key, b->key);
        std::swap(a->height, b->height);
    }
    const float rowHeight = m_rows[static_cast<size_t>(idx)].height;
    float dragY = y;
    if (y > top()) {
        // The further above the edge, the faster: with a 48 point row, 24 points over gives 0.75
        // and 0.08 s per row. Each animation step causes a layout, which comes back here and
        // starts the next row while the finger stays.
        const float f = rowHeight == 0 ? 0.5f : 1 - (y - top()) / (2 * rowHeight);
        dragY = top();
        y = top();
        const float r = getScrollRow();
        if (r > 0) {
            scrollToRow(true, r - 1, std::max(f, 0.0f) * kEdgeScrollRange + kEdgeScrollBase);
        }
    }
    // At the bottom the zone begins inside the table, three quarters of a row above the edge. With
    // 48 point rows it is 36 points high: 18 points up gives 0.5 and 0.06 s, and from the edge
    // down 0.02 s. The cell is held half a row above the edge so that it stays in view.
    if (y < originY + 0.75f * rowHeight) {
        const float e = rowHeight == 0 ? 0.5f : 1 - (originY + 0.75f * rowHeight - y) / (0.75f * rowHeight);
        dragY = originY + rowHeight / 2;
        const float r = getScrollRow();
        if (r < static_cast<float>(m_rowCount)) {
            scrollToRow(true, r + 1, std::max(e, 0.0f) * kEdgeScrollRange + kEdgeScrollBase);
        }
    }
    *centerY = dragY;
    return cell;
}

} // namespace zo::vekit
