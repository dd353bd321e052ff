/*
 * Turns finger positions on a pad into a pair of values from 0 to 1 and draws the grid and markers
 * that go with them. layoutContents derives m_padOrigin and m_padSize from the item's frame, and
 * positionForPoint and pointForPosition use them to convert in either direction. Touch handlers
 * keep the open fingers in m_touches, update m_position and report it through sendPosition, but do
 * not move the marker themselves. The owner answers with setPosition, which writes the same
 * m_position and moves the marker.
 */
#include "vekit/ui/UIXYPad.h"

#include <algorithm>

#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemParts.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::vekit {

extern const bool kUIXYPadRegistered = true;

namespace {

UIItemRegistrar<UIXYPad> s_registrar("uixypad");

// Grid lines: dark grey at half alpha; 12 rows.
constexpr float kGridGrey = 32.0f / 255.0f;
constexpr float kGridAlpha = 0.5f;
constexpr int kGridRows = 12;
// Hardware markers are drawn at half alpha.
constexpr float kHardwareMarkerAlpha = 0.5f;
// Slack around the marker within which a touch counts as on it, in points.
constexpr float kMarkerSlop = 0.1f;
// About minus half pi, a quarter turn in radians, so that the y label runs along the vertical
// axis.
constexpr float kQuarterTurn = -1.570795f;

UITextLabel* addAxisLabel(UIItem* parent)
{
    auto* label = addPart<UITextLabel>(parent);
    label->setFont("Helvetica", 14);
    label->setAlignLeft(false);
    label->setAlignRight(false);
    label->setHidden(true);
    return label;
}

} // namespace

UIXYPad::UIXYPad()
{
    m_background = addPart<UIStretchImage>(this);
    m_activeBackground = addPart<UIImage>(this);
    m_marker = addPart<UIImage>(this);
    m_marker->setHidden(true);
    m_hwMarkerOn = addPart<UIImage>(this);
    m_hwMarkerOn->setHidden(true);
    m_hwMarkerOn->setAlpha(kHardwareMarkerAlpha);
    m_hwMarkerOff = addPart<UIImage>(this);
    m_hwMarkerOff->setHidden(true);
    m_hwMarkerOff->setAlpha(kHardwareMarkerAlpha);
    m_xLabel = addAxisLabel(this);
    m_yLabel = addAxisLabel(this);
    m_yLabel->setRotation(kQuarterTurn);
}

UIXYPad::~UIXYPad() = default;

// Image slot 0 is the background, 1 the centre picture, 2 the marker, and 6 and 7 the hardware
// markers for off and on. A size or end cap pair is applied only when both of its values are
// positive, otherwise the present one stays. Layout runs last because the images must be centred
// again after their sizes change.
void UIXYPad::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>)
{
    setImages(item.images[0], item.images[2], item.images[6], item.images[7]);
    if (item.markerWidth > 0 && item.markerHeight > 0) {
        const Size<float> size(item.markerWidth, item.markerHeight);
        m_marker->setSize(size);
        m_hwMarkerOn->setSize(size);
        m_hwMarkerOff->setSize(size);
    }
    if (!item.images[1].isEmpty()) {
        m_activeBackground->setImage(item.images[1], true);
    }
    if (item.imageWidth > 0 && item.imageHeight > 0) {
        m_activeBackground->setSize(Size<float>(item.imageWidth, item.imageHeight));
    }
    if (item.hEndCap > 0 && item.vEndCap > 0) {
        m_background->setEndCaps(item.hEndCap, item.vEndCap);
    }
    layoutContents();
}

// An empty name leaves that image as it is. A hardware marker without a picture of its own takes
// the marker's, so with only "marker" given all three markers look alike.
void UIXYPad::setImages(
    const String& background, const String& marker, const String& hwMarkerOff, const String& hwMarkerOn)
{
    auto name = [](UIImage* image, const String& file) {
        if (!file.isEmpty()) {
            image->setImage(file, true);
        }
    };
    name(m_background, background);
    name(m_marker, marker);
    name(m_hwMarkerOff, hwMarkerOff.isEmpty() ? marker : hwMarkerOff);
    name(m_hwMarkerOn, hwMarkerOn.isEmpty() ? marker : hwMarkerOn);
}

// With an item 461 wide at x = 100, the margin of 61 gives a pad from 130.5 with width 400, so x =
// 230.5 becomes 100 / 400 = 0.25 and x = 110 is clamped to 0. The area test avoids a division by
// zero or by a negative size when the item is no larger than its margin.
UIPoint UIXYPad::positionForPoint(const UIPoint& p) const
{
    if (m_padSize.width <= 0 || m_padSize.height <= 0) {
        return UIPoint(0, 0);
    }
    return UIPoint(std::clamp((p.x - m_padOrigin.x) / m_padSize.width, 0.0f, 1.0f),
        std::clamp((p.y - m_padOrigin.y) / m_padSize.height, 0.0f, 1.0f));
}

// Inverse of positionForPoint, but without a clamp: 0.25 on the pad above gives 230.5 again, while
// a position outside 0..1 gives a point outside the touch area.
UIPoint UIXYPad::pointForPosition(const UIPoint& position) const
{
    return UIPoint(m_padOrigin.x + m_padSize.width * position.x, m_padOrigin.y + m_padSize.height * position.y);
}

void UIXYPad::setPosition(bool visible, bool immediate, float x, float y)
{
    m_position = UIPoint(x, y);
    // Compares with the visibility from the previous call, so m_markerVisible may be overwritten
    // only after this test.
    const bool animate = visible == m_markerVisible && !immediate && m_position != m_hardwarePosition;
    m_marker->setHidden(!visible);
    moveMarker(animate);
    m_markerVisible = visible;
}

// The visible flag is only remembered for the animation test in setPosition; which hardware marker
// shows depends on m_active and m_alternateMode.
void UIXYPad::setHardwarePosition(bool visible, float x, float y)
{
    m_hardwarePosition = UIPoint(x, y);
    m_markerVisible = visible;
    placeHardwareMarkers();
    // Once the hardware has reached the set position, the marker is put there directly, without an
    // animated move.
    if (m_hardwarePosition == m_position) {
        m_marker->setCenter(pointForPosition(m_position));
    }
}

bool UIXYPad::getPosition(float& x, float& y, bool& visible) const
{
    // Asks the marker itself, since m_markerVisible can also be changed by setHardwarePosition.
    if (m_marker->isHidden()) {
        x = 0;
        y = 0;
        visible = false;
        return true;
    }
    x = m_position.x;
    y = m_position.y;
    visible = true;
    return false;
}

void UIXYPad::setActive(bool active)
{
    m_active = active;
    placeHardwareMarkers();
}

// Each call forgets the stored release point, even when the mode stays the same, so the next
// release starts afresh.
void UIXYPad::setAlternateMode(bool alternate)
{
    m_alternateMode = alternate;
    m_pendingRelease = UIPoint(-9999, -9999);
}

// Changes the text only. The labels are created hidden, and showing them is left to the owner
// through xLabel() and yLabel().
void UIXYPad::setLabels(const String& x, const String& y)
{
    m_xLabel->setText(x);
    m_yLabel->setText(y);
}

void UIXYPad::moveMarker(bool animate)
{
    const UIPoint target = pointForPosition(m_position);
    if (!animate) {
        m_marker->setCenter(target);
    } else if (m_marker->isPositionAnimating()) {
        m_marker->updateAnimationTarget(target, m_marker->getSize());
    } else {
        m_marker->animateFrame(target, m_marker->getSize(), kMarkerMoveDuration, UIAnimation::kLinear, false);
    }
}

// At most one hardware marker shows: the on picture in alternate mode, the off picture otherwise,
// and neither while the pad is inactive. Both are moved, so the hidden one is already in place
// when they swap.
void UIXYPad::placeHardwareMarkers()
{
    const UIPoint point = pointForPosition(m_hardwarePosition);
    m_hwMarkerOn->setHidden(!(m_active && m_alternateMode));
    m_hwMarkerOff->setHidden(!(m_active && !m_alternateMode));
    m_hwMarkerOn->setCenter(point);
    m_hwMarkerOff->setCenter(point);
}

void UIXYPad::layoutContents()
{
    if (!m_yLabel) {
        return;
    }
    const UIPoint origin = getOrigin();
    const Size<float> size = getSize();
    const float w = size.width;
    const float h = size.height;
    m_background->setOriginAndSize(origin, size);
    m_marker->setClipRect(UIRect(origin, size));
    m_activeBackground->setCenter(getCenter());
    m_padOrigin = UIPoint(origin.x + m_margin.width / 2, origin.y + m_margin.height / 2);
    m_padSize = Size<float>(w - m_margin.width, h - m_margin.height);
    // Both labels sit on grid lines. At a height of 240 the x label is centred 220 above the
    // origin, on the last inner row line; at a width of 440 the y label is centred 440 / 22 = 20
    // from the left, on the first column line.
    m_xLabel->setCenter(UIPoint(origin.x + w / 2, origin.y + h - h / kGridRows));
    m_yLabel->setCenter(UIPoint(origin.x + w / static_cast<float>(m_gridColumns - 1), origin.y + h / 2));
    m_marker->setCenter(pointForPosition(m_position));
    placeHardwareMarkers();
}

void UIXYPad::draw(const UIRect& clip)
{
    // Recorded before the early return, so a hidden or fully clipped pad is stamped with this
    // frame as well.
    setLastDrawnFrame(UIFrameCounter::value());
    const UIPoint origin = getOrigin();
    const Size<float> size = getSize();
    const UIRect visible = intersectRects(clip, UIRect(origin, size));
    if (visible.size.width <= 0 || visible.size.height <= 0 || isHidden()) {
        return;
    }
    const float lineWidth = toolkitScale();
    // The ends of the row lines are cut to the clip here, because the lines are handed straight to
    // the renderer. Rows whose y lies outside the clip are skipped in the loop.
    const float left = std::clamp(origin.x, clip.origin.x, clip.origin.x + clip.size.width);
    const float right = std::clamp(origin.x + size.width, clip.origin.x, clip.origin.x + clip.size.width);
    // Starts at 1 and stops before 12, which gives 11 inner lines and none on the pad's edges. At
    // a height of 240 they lie 20 apart.
    for (int i = 1; i < kGridRows; ++i) {
        const float y = roundToMultiple(origin.y + i * size.height / kGridRows, 1);
        if (clip.origin.y < y && y < clip.origin.y + clip.size.height && left != right) {
            g_glRenderer.drawLine(
                UIPoint(left, y), UIPoint(right, y), kGridGrey, kGridGrey, kGridGrey, kGridAlpha, lineWidth);
        }
    }
    const int columns = m_gridColumns - 1;
    // Fewer than two columns have no line between them, and this test also keeps a zero column
    // count away from the division below.
    if (columns >= 2) {
        const float bottom = std::clamp(origin.y, clip.origin.y, clip.origin.y + clip.size.height);
        const float top = std::clamp(origin.y + size.height, clip.origin.y, clip.origin.y + clip.size.height);
        for (int i = 1; i < columns; ++i) {
            const float x = roundToMultiple(origin.x + i * size.width / columns, 1);
            if (clip.origin.x < x && x < clip.origin.x + clip.size.width && bottom != top) {
                g_glRenderer.drawLine(
                    UIPoint(x, bottom), UIPoint(x, top), kGridGrey, kGridGrey, kGridGrey, kGridAlpha, lineWidth);
            }
        }
    }
    UIItem::draw(clip);
}

// Tests against the marker's present frame, even in the middle of a move, and does not ask whether
// it is hidden. A marker 40 wide at x = 100 accepts x between 99.9 and 140.1.
bool UIXYPad::isOnMarker(const UIPoint& p) const
{
    const UIPoint o = m_marker->getOrigin();
    const Size<float> s = m_marker->getSize();
    return o.x - kMarkerSlop < p.x && p.x < o.x + s.width + kMarkerSlop && o.y - kMarkerSlop < p.y
        && p.y < o.y + s.height + kMarkerSlop;
}

// Writes index only when the touch is found, so callers must test the returned pointer before they
// use it.
UIXYTouch* UIXYPad::findTouch(int touchId, size_t* index)
{
    for (size_t i = 0; i < m_touches.count(); ++i) {
        if (m_touches[i]->touchId == touchId) {
            *index = i;
            return m_touches[i];
        }
    }
    return nullptr;
}

void UIXYPad::sendPosition()
{
    UIMessage message(kUIMsgXYPadChanged);
    message.set(UIKey::kXPos, m_position.x);
    message.set(UIKey::kYPos, m_position.y);
    // True once no finger is left. Handlers must therefore add or remove their touch before they
    // call this.
    message.set(UIKey::kFinalUpdate, m_touches.empty());
    sendMessage(message);
}

void UIXYPad::touchBegan(const UIPoint& p, int touchId, UIItem** handler)
{
    claimTouch(handler);
    auto* touch = new UIXYTouch();
    touch->current = p;
    touch->touchId = touchId;
    touch->startTime = currentTime();
    // Kept for touchEnded, where a touch that began on the marker replaces the stored release
    // point in alternate mode.
    touch->beganOnMarker = isOnMarker(p);
    m_touches.add(touch);
    m_position = positionForPoint(p);
    sendPosition();
}

void UIXYPad::touchMoved(const UIPoint& p, int touchId)
{
    size_t index = 0;
    UIXYTouch* touch = findTouch(touchId, &index);
    if (!touch) {
        return;
    }
    // Recorded for a finger that is not steering too, because touchEnded falls back to its current
    // point when it becomes the newest one left.
    touch->previous = touch->current;
    touch->current = p;
    // Only the newest finger steers; older ones follow silently.
    if (touch == m_touches.last()) {
        m_position = positionForPoint(p);
        sendPosition();
    }
}

void UIXYPad::touchEnded(const UIPoint& p, int touchId)
{
    size_t index = 0;
    UIXYTouch* touch = findTouch(touchId, &index);
    if (!touch) {
        return;
    }
    // Read before removeAt, so that nothing below depends on the removed touch still existing.
    const bool beganOnMarker = touch->beganOnMarker;
    m_touches.removeAt(index);
    if (!m_touches.empty()) {
        // The newest remaining finger takes over. With A down before B, lifting B jumps back to
        // A's last point, and lifting A leaves the position at B.
        m_position = positionForPoint(m_touches.last()->current);
    } else if (m_alternateMode) {
        // The first release is stored, say at (200, 150). A later touch that begins off the marker
        // and ends at (300, 50) then reports the position of (200, 150) again, while one that
        // begins on the marker and ends at (260, 90) makes that the new stored point.
        if (hasPendingRelease() && !beganOnMarker) {
            m_position = positionForPoint(m_pendingRelease);
        } else {
            m_pendingRelease = p;
        }
    }
    sendPosition();
}

// A cancelled touch counts as a release, so in alternate mode it can also store or restore the
// release point.
void UIXYPad::touchCancelled(const UIPoint& p, int touchId)
{
    touchEnded(p, touchId);
}

} // namespace zo::vekit
