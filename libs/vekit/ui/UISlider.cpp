/*
 * Turns touches on a fader into values and reports them, while the handle is placed at the value
 * the owner has set. A touch is sorted into a kind when it begins, and that kind decides whether
 * later movement sets the value from the finger's position, from the distance dragged, or not at
 * all. m_value is the working value that sendValue reports; m_targetValue is the one
 * layoutContents shows, so a report moves the handle only once the owner answers with setValue.
 * Speed left over at release stays in m_velocity, and updateMomentum runs it down until it sends a
 * final value.
 */
#include "vekit/ui/UISlider.h"

#include <algorithm>
#include <cmath>

#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemParts.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::vekit {

// A const at namespace scope has internal linkage by default; extern makes this one visible to
// other translation units.
extern const bool kUISliderRegistered = true;

namespace {

UIItemRegistrar<UISlider> s_registrar("uislider");

// Half-width of the detent's dead zone and of the grab snap, as a fraction
// of the range.
constexpr float kDetentHalfWidth = 0.075f;
// Two taps within this many seconds and points (on each axis) reset the value.
constexpr double kDoubleTapSeconds = 0.3;
constexpr float kDoubleTapDistance = 60.0f;
// A finger counts as moving once it is this many points from where it began.
constexpr float kMoveSlop = 2.0f;
// Momentum stops below this speed, in points per frame.
constexpr float kMomentumStopSpeed = 2.0f;
// Momentum stops at the centre value when slower than this, points per frame.
constexpr float kCenterCatchSpeed = 50.0f;

UIPoint minus(const UIPoint& a, const UIPoint& b)
{
    return UIPoint(a.x - b.x, a.y - b.y);
}

} // namespace

UISlider::UISlider()
{
    m_track = addPart<UIStretchImage>(this);
    m_handle = addPart<UIImage>(this);
    layoutContents();
}

UISlider::~UISlider() = default;

// Unset attributes leave the present look alone: empty image names are skipped, and end caps count
// only when both are positive. One positive marker side is enough, because the side left at 0
// falls back in handleExtent or layoutContents. m_vertical is assigned directly, so the closing
// layoutContents is what applies the axis.
void UISlider::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>)
{
    setTrackImage(item.images[0]);
    setFillImage(item.images[1]);
    setHandleImage(item.images[4]);
    if (item.markerWidth > 0 || item.markerHeight > 0) {
        setHandleSize(Size<float>(item.markerWidth, item.markerHeight));
    }
    m_vertical = item.vertical;
    if (item.hEndCap > 0 && item.vEndCap > 0) {
        setEndCaps(item.hEndCap, item.vEndCap);
    }
    layoutContents();
}

void UISlider::setRange(float min, float max)
{
    // Written as a negation so that a NaN bound is refused too. This keeps m_range above zero for
    // the divisions elsewhere.
    if (!(min < max)) {
        return;
    }
    m_min = min;
    m_max = max;
    m_range = max - min;
    m_centerValue = min + m_range / 2;
    // m_defaultValue is in the same units but is not adjusted here; the owner sets it to suit the
    // new range.
    m_value = m_targetValue = m_centerValue;
}

void UISlider::setValue(float value)
{
    const bool changed = value != m_targetValue;
    m_targetValue = value;
    // While a finger is down the owner's value moves only the handle, so an answer to a report
    // cannot overwrite the value being dragged.
    if (m_touches.empty()) {
        m_value = m_previousValue = value;
    }
    if (changed) {
        layoutContents();
    }
}

void UISlider::sendValue(bool final)
{
    // valueForPoint and relativeValue can run past either end when the finger leaves the track;
    // the clamp here keeps reports within the range.
    m_value = std::clamp(m_value, m_min, m_max);
    UIMessage message(kUIMsgSliderChanged);
    message.set(UIKey::kId, getId());
    message.set(UIKey::kSerial, getSerial());
    message.set(UIKey::kFloatValue, m_value);
    message.set(UIKey::kFinalUpdate, final);
    sendMessage(message);
}

void UISlider::setTrackImage(const String& name)
{
    if (!name.isEmpty()) {
        m_track->setImage(name, true);
    }
}

void UISlider::setHandleImage(const String& name)
{
    if (!name.isEmpty()) {
        m_handle->setImage(name, true);
    }
}

void UISlider::setFillImage(const String& name)
{
    if (name.isEmpty()) {
        return;
    }
    if (!m_fill) {
        // The fill is made on first use, so it has to catch up with the end caps set earlier. It
        // is added after the handle, which therefore has to be brought in front again, and the new
        // layout divides the slider between fill and track.
        m_fill = addPart<UIStretchImage>(this);
        m_fill->setEndCaps(m_endCaps.width, m_endCaps.height);
        bringChildToFront(m_handle);
        layoutContents();
    }
    m_fill->setImage(name, true);
}

void UISlider::setHandleSize(const Size<float>& size)
{
    m_handleSize = size;
    layoutContents();
}

void UISlider::setEndCaps(float horizontal, float vertical)
{
    m_endCaps = Size<float>(horizontal, vertical);
    m_track->setEndCaps(horizontal, vertical);
    if (m_fill) {
        m_fill->setEndCaps(horizontal, vertical);
    }
}

void UISlider::setRelativeDrag(bool on, float sensitivity)
{
    m_relativeDrag = on;
    m_relativeSensitivity = std::clamp(sensitivity, 0.0f, 1.0f);
}

float UISlider::handleExtent() const
{
    const float given = m_vertical ? m_handleSize.height : m_handleSize.width;
    return given != 0 ? given : kDefaultHandleLength;
}

// Inverse of valueForPoint without the detent. With a range of 0..1, an extent of 220 and a handle
// of 20, the travel is 200, and 0.25 puts the centre 0.25 * 200 + 10 = 60 points from the origin.
UIPoint UISlider::handleCenterForValue(float value) const
{
    const UIPoint center = getCenter();
    // A slider no longer than its handle keeps the handle in its middle.
    const float t = travel();
    const float position = t > 0 ? originAlong() + (value - m_min) * t / m_range + handleExtent() / 2
                                 : originAlong() + extentAlong() / 2;
    return m_vertical ? UIPoint(center.x, position) : UIPoint(position, center.y);
}

float UISlider::valueForPoint(const UIPoint& p) const
{
    const float t = travel();
    if (t <= 0) {
        // No travel: every point is the minimum, never a division by zero.
        return m_min;
    }
    // p is taken as the handle's centre, which can only come within half a handle of either end.
    // With an extent of 220 and a handle of 20, a point at 60 gives (60 - 10) / 200 = 0.25 of the
    // range. Points beyond the ends give values outside the range.
    const float a = (along(p) - originAlong()) - handleExtent() / 2;
    return applyDetent(a / t * m_range + m_min);
}

// Holds the value at the default within the dead zone and stretches the rest, so that both ends of
// the range stay reachable and there is no jump at the zone's edges. It works on fractions of the
// range: f for the value, d for the default.
float UISlider::applyDetent(float value) const
{
    if (!m_detentEnabled) {
        return value;
    }
    float f = 0.5f;
    float d = 0.5f;
    if (m_range != 0) {
        f = (value - m_min) / m_range;
        d = (m_defaultValue - m_min) / m_range;
    }
    const bool applies = (f < d && (m_detentSides == 0 || m_detentSides == 2))
        || (f > d && (m_detentSides == 1 || m_detentSides == 2)) || (f == d && m_detentSides == 2);
    if (!applies) {
        return value;
    }
    const float lo = d - kDetentHalfWidth;
    const float hi = d + kDetentHalfWidth;
    float result = d;
    // With d = 0.5 the zone runs from 0.425 to 0.575. Below it, 0.2 becomes 0.2 * 0.5 / 0.425 =
    // 0.235; above it, w is 0.5 / 0.425 = 1.176 and 0.8 becomes 0.765. 0 and 1 map to themselves.
    // The checks on lo and hi avoid dividing by zero when the zone touches an end.
    if (f < lo) {
        result = lo > 0 ? f * d / lo : f;
    } else if (f > hi) {
        const float w = hi < 1 ? (1 - d) / (1 - hi) : 1.0f;
        result = f * w + (1 - w);
    }
    return result * m_range + m_min;
}

// Only the distance along the axis counts, measured from where the handle is shown, not from
// m_value. A hit size below 10 is ignored in favour of half the handle's length.
bool UISlider::isOnHandle(const UIPoint& p) const
{
    const float half = m_handleHitSize >= 10 ? m_handleHitSize : handleExtent() / 2;
    const float center = along(m_handle->getCenter());
    return std::fabs(along(p) - center) < half;
}

float UISlider::relativeValue(const TouchHelper& touch) const
{
    const float t = travel();
    if (t <= 0) {
        return touch.startValue;
    }
    // With a travel of 200, a range of 1 and a sensitivity of 0.5, a drag of 40 points changes the
    // value by 0.1. The result is not clamped here.
    return touch.startValue + (along(touch.current) - along(touch.start)) / t * m_range * m_relativeSensitivity;
}

TouchHelper* UISlider::findTouch(int touchId, size_t* index)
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

TouchHelper* UISlider::newestActive()
{
    for (size_t i = m_touches.count(); i > 0; --i) {
        if (m_touches[i - 1]->active) {
            return m_touches[i - 1];
        }
    }
    return nullptr;
}

// The first tap's point and time are kept when a second one arms the reset, because touchEnded
// measures the release against them. Taps at 10.0 and 10.2 s reset on a release at 10.25 s, but a
// release at 10.35 s only disarms. A quick tap too far away counts as a new first tap.
void UISlider::registerTap(const UIPoint& p, double now)
{
    const double since = now - m_lastTapTime;
    if (since > 0 && since <= kDoubleTapSeconds) {
        if (std::fabs(p.x - m_lastTapPoint.x) <= kDoubleTapDistance
            && std::fabs(p.y - m_lastTapPoint.y) <= kDoubleTapDistance) {
            m_doubleTapArmed = true;
        } else {
            m_doubleTapArmed = false;
            m_lastTapPoint = p;
            m_lastTapTime = now;
        }
    } else if (!m_doubleTapArmed) {
        m_lastTapPoint = p;
        m_lastTapTime = now;
    }
}

void UISlider::touchBegan(const UIPoint& p, int touchId, UIItem** handler)
{
    claimTouch(handler);
    const double now = currentTime();
    if (m_doubleTapReset) {
        registerTap(p, now);
    }

    // Grab takes the handle, Follow starts away from it but keeps the offset to it, Jump sends the
    // tapped position at once, and TakeOver lets a second finger replace the one holding the
    // handle. Inactive touches are tracked but their movement sends nothing.
    enum class Kind { Grab, Follow, Jump, TakeOver, Inactive };
    const bool onHandle = isOnHandle(p);
    const size_t open = m_touches.count();
    Kind kind = Kind::Inactive;
    bool inactiveGrabbing = false;
    if (open == 0 && m_dragAnywhere) {
        kind = onHandle ? Kind::Grab : Kind::Follow;
    } else if (open == 0) {
        if (onHandle) {
            kind = Kind::Grab;
        } else if (m_relativeDrag) {
            kind = Kind::Follow;
        } else {
            // With double-tap reset on, a single tap beside the handle must not send a value,
            // since it may be the first of two.
            kind = m_doubleTapReset ? Kind::Inactive : Kind::Jump;
        }
    } else if (open == 1 && m_handOver) {
        const TouchHelper* newest = newestActive();
        if (newest && newest->grabbing) {
            kind = Kind::TakeOver;
        } else {
            inactiveGrabbing = onHandle;
        }
    }

    auto* touch = new TouchHelper();
    touch->touchId = touchId;
    touch->start = touch->current = touch->previous = p;
    // Relative drags start from the value the handle shows, not from the working value.
    touch->startValue = m_targetValue;
    touch->startTime = now;
    const float offsetAlong = along(p) - along(m_handle->getCenter());
    switch (kind) {
    case Kind::Grab:
        touch->active = touch->grabbing = true;
        // Subtracting this offset from later points makes the handle's centre the reference, so a
        // grab 5 points off centre does not shift the value by 5 points.
        touch->grabOffset = axisOffset(offsetAlong);
        m_grabOffset = touch->grabOffset;
        break;
    case Kind::Follow:
        touch->active = true;
        touch->grabOffset = axisOffset(offsetAlong);
        break;
    case Kind::Jump:
        touch->active = true;
        break;
    case Kind::TakeOver:
        touch->active = touch->grabbing = true;
        break;
    case Kind::Inactive:
        touch->grabbing = inactiveGrabbing;
        break;
    }
    m_touches.add(touch);
    m_momentumPoint = p;

    if (!m_keepValueOnTouch) {
        m_value = valueForPoint(minus(p, touch->grabOffset));
    }
    // Taking the handle close to the default snaps to it, whether or not the detent is enabled.
    // With a range of 0..1 and a default of 0.5, a grab at 0.55 becomes 0.5. Nothing is sent yet;
    // snapped lets touchEnded report it if m_flickAfterSnap is set.
    if (kind == Kind::Grab && std::fabs(m_value - m_defaultValue) < kDetentHalfWidth * m_range) {
        m_value = m_defaultValue;
        touch->snapped = true;
    }
    if (kind == Kind::Jump || kind == Kind::TakeOver) {
        m_velocity = 0;
        sendValue(false);
        touch->moving = true;
    }
    m_previousValue = m_value;
}

void UISlider::touchMoved(const UIPoint& p, int touchId)
{
    TouchHelper* touch = findTouch(touchId, nullptr);
    if (!touch) {
        return;
    }
    // Once set, moving stays set, so a finger returning to its start still drags. Until then
    // current is not updated, and the first accepted move covers the whole distance from the
    // start.
    if (std::fabs(p.x - touch->start.x) > kMoveSlop || std::fabs(p.y - touch->start.y) > kMoveSlop) {
        touch->moving = true;
    }
    if (!touch->active || !touch->moving) {
        return;
    }
    touch->previous = touch->current;
    touch->current = p;
    const float delta = along(p) - along(touch->previous);
    m_previousValue = m_value;
    // An older finger does not drive the value, but its position has been recorded above so that
    // touchEnded can fall back to it when the newer one lifts.
    if (touch != newestActive()) {
        return;
    }
    const TouchHelper* secondNewest = m_touches.count() >= 2 ? m_touches[m_touches.count() - 2] : nullptr;
    const bool secondGrabbing = secondNewest && secondNewest->grabbing;
    // A touch that does not hold the handle, such as a Jump, sets no further values here unless
    // relative drag is on or the touch opened just before the newest one is grabbing.
    if (!m_dragAnywhere && !touch->grabbing && !secondGrabbing) {
        if (!m_relativeDrag) {
            return;
        }
        m_value = relativeValue(*touch);
    } else {
        if (m_momentum) {
            m_velocity = delta;
        }
        m_value = valueForPoint(minus(p, touch->grabOffset));
    }
    sendValue(false);
}

// Removes the touch, then settles the value: an older finger on the handle takes over, a released
// handle reports its value, and a relative drag commits its last one. A double tap is checked
// last, so that its reset wins over all of these.
void UISlider::touchEnded(const UIPoint& p, int touchId)
{
    size_t index = 0;
    TouchHelper* touch = findTouch(touchId, &index);
    if (!touch) {
        return;
    }
    // What is still needed from the touch is taken before it leaves the list; the pointer is not
    // used afterwards.
    const float relative = relativeValue(*touch);
    const TouchHelper ended = *touch;
    m_touches.removeAt(index);

    if (TouchHelper* remaining = newestActive()) {
        if (remaining->grabbing) {
            m_value = valueForPoint(minus(remaining->current, remaining->grabOffset));
            sendValue(false);
            remaining->moving = true;
        }
    } else if (ended.grabbing) {
        // The last movement before lifting is usually a wobble of the lift.
        m_value = m_previousValue;
        bool due = ended.moving;
        if (ended.snapped && m_flickAfterSnap) {
            m_velocity = along(p) - along(ended.previous);
            due = true;
        }
        if (ended.active && due) {
            // With momentum and speed left, this report is not final; updateMomentum sends the
            // final one when the speed reaches zero.
            sendValue(m_momentum ? m_velocity == 0 : true);
        }
    } else if (m_relativeDrag) {
        m_value = relative;
        m_velocity = 0;
        sendValue(true);
    }
    // Momentum carries on from the handle's centre rather than from the finger, hence the grab
    // offset.
    m_momentumPoint = minus(p, m_grabOffset);
    m_previousValue = m_value;

    if (m_doubleTapReset && m_doubleTapArmed && std::fabs(p.x - m_lastTapPoint.x) <= kDoubleTapDistance
        && std::fabs(p.y - m_lastTapPoint.y) <= kDoubleTapDistance) {
        m_doubleTapArmed = false;
        if (currentTime() - m_lastTapTime <= kDoubleTapSeconds) {
            m_value = m_defaultValue;
            sendValue(true);
        }
    }
}

void UISlider::touchCancelled(const UIPoint& p, int touchId)
{
    // A cancelled touch keeps what was dragged and can send a final value, just like a lifted one.
    touchEnded(p, touchId);
}

// Does nothing while a finger is down. With a friction of 1.2 a speed of 12 drops to 10, then
// 8.33, and so on; once it falls below the stop speed it becomes 0, and that same call sends the
// final value.
void UISlider::updateMomentum()
{
    if (!m_momentum || m_velocity == 0 || !m_touches.empty()) {
        return;
    }
    // A friction of zero or less stops the movement at once instead of dividing by it.
    m_velocity = m_friction > 0 ? m_velocity / m_friction : 0;
    if (std::fabs(m_velocity) < kMomentumStopSpeed) {
        m_velocity = 0;
    }
    m_momentumPoint = minus(m_momentumPoint, axisOffset(-m_velocity));
    m_previousValue = m_value;
    m_value = valueForPoint(m_momentumPoint);
    // The value is cut to three decimals before comparing, so with a centre of 0.5 a value of
    // 0.5004 is caught and 0.4996 is not.
    if (std::trunc(m_value * 1000.0f) / 1000.0f == m_centerValue && std::fabs(m_velocity) < kCenterCatchSpeed) {
        m_velocity = 0;
        m_value = m_centerValue;
    }
    sendValue(m_velocity == 0);
}

void UISlider::layoutContents()
{
    if (!m_track || !m_handle) {
        return;
    }
    const UIPoint origin = getOrigin();
    const Size<float> size = getSize();
    m_track->setOriginAndSize(origin, size);
    const float handleAlong = handleExtent();
    Size<float> handleSize;
    if (m_vertical) {
        // A side of 0 across the axis takes the slider's own size; along the axis handleExtent has
        // already put in its default.
        handleSize = Size<float>(m_handleSize.width != 0 ? m_handleSize.width : size.width, handleAlong);
    } else {
        handleSize = Size<float>(handleAlong, m_handleSize.height != 0 ? m_handleSize.height : size.height);
    }
    const UIPoint handleCenter = handleCenterForValue(m_targetValue);
    m_handle->setCenterAndSize(handleCenter, handleSize);
    if (m_fill) {
        m_fill->setOriginAndSize(origin, size);
        // Fill and track meet at the handle's centre and do not overlap: in a vertical slider 220
        // high with the centre at 60, the fill shows the first 60 points from the origin and the
        // track the other 160.
        const float split = along(handleCenter) - along(origin);
        if (m_vertical) {
            m_fill->setClipRect(UIRect(origin.x, origin.y, size.width, split));
            m_track->setClipRect(UIRect(origin.x, origin.y + split, size.width, size.height - split));
        } else {
            m_fill->setClipRect(UIRect(origin.x, origin.y, split, size.height));
            m_track->setClipRect(UIRect(origin.x + split, origin.y, size.width - split, size.height));
        }
    }
}

} // namespace zo::vekit
