/*
 * Draws a crossfader from thin segment images and a tab, and turns touches into values. Touches
 * never move the tab directly: sendValue reports a value upwards, and the tab and lit segments
 * change when setValue is called in answer. layoutContents rebuilds the segments and then sends
 * the current value to get that answer for the new geometry. Touch records persist between calls,
 * so that the newest finger steers and a plain tap can become the first half of a double tap.
 */
#include "UIXFadeStrip.h"

#include <algorithm>
#include <cmath>

#include "DeckTiming.h"
#include "DeckViewTypes.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::kesk {

// Registers the class under its layout name during static initialization.
const bool kUIXFadeStripRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIXFadeStrip> registrar("uixfadestrip");
    return true;
}();

namespace {

// A 2 point segment on a 3 point pitch leaves a 1 point gap. The tab spans 4 segments, 4 * 3 - 1 =
// 11 points, so kTabWidth depends on the other three constants.
constexpr float kSegmentPitch = 3.0f; // points per segment
constexpr float kSegmentWidth = 2.0f;
constexpr float kTabWidth = 11.0f;
constexpr int kTabSegments = 4;
constexpr float kGrabDistance = 22.0f; // points
constexpr float kDetent = 0.08f;
constexpr float kLitAlpha = 0.5f;

float distance(float x0, float y0, float x1, float y1)
{
    return std::hypot(x1 - x0, y1 - y0);
}

float limited(float value)
{
    return std::clamp(value, -1.0f, 1.0f);
}

} // namespace

UIXFadeStrip::UIXFadeStrip()
{
    // The tab is made once and carries neither segment id, so it survives the rebuilds in
    // layoutContents.
    m_tab = new zo::vekit::UIImage();
    m_tab->setImage("xfade-tab.png", true);
    addChild(m_tab);
}

void UIXFadeStrip::configure(
    const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UIItem::configure(item, folders);
    // Both sides must be positive; otherwise m_trackSize keeps its value and trackSize can fall
    // back to the item's size.
    if (item.markerWidth > 0 && item.markerHeight > 0) {
        m_trackSize = zo::vekit::Size<float>(item.markerWidth, item.markerHeight);
    }
}

void UIXFadeStrip::setTrackSize(const zo::vekit::Size<float>& size)
{
    m_trackSize = size;
    layoutContents();
}

zo::vekit::Size<float> UIXFadeStrip::trackSize() const
{
    return m_trackSize.width > 0 && m_trackSize.height > 0 ? m_trackSize : getSize();
}

zo::vekit::UIPoint UIXFadeStrip::trackOrigin() const
{
    const zo::vekit::UIPoint origin = getOrigin();
    const zo::vekit::Size<float> size = getSize();
    const zo::vekit::Size<float> track = trackSize();
    // Centres the track in the item. valueForPoint relies on this when it measures from the item's
    // centre.
    return zo::vekit::UIPoint(origin.x + (size.width - track.width) / 2, origin.y + (size.height - track.height) / 2);
}

int UIXFadeStrip::segmentCount() const
{
    return static_cast<int>(m_background.size());
}

bool UIXFadeStrip::unusable() const
{
    // The limit of 2 points also protects touchMoved, which divides by the track width less 2.
    return getWidth() == 0.0f || trackSize().width <= 2.0f;
}

void UIXFadeStrip::layoutContents()
{
    const zo::vekit::UIPoint track = trackOrigin();
    const zo::vekit::Size<float> size = trackSize();
    // The vectors hold plain pointers to these children, so they are emptied together with the
    // removal.
    removeChildrenWithId(kBackgroundSegmentId);
    removeChildrenWithId(kLitSegmentId);
    m_background.clear();
    m_lit.clear();
    // Rounds down: a 100 point track gets 33 segments, the last ending at 98 points.
    const int n = size.width > 0 ? static_cast<int>(size.width / kSegmentPitch) : 0;
    for (int i = 0; i < n; ++i) {
        const zo::vekit::UIPoint origin(track.x + kSegmentPitch * i, track.y);
        auto* background = new zo::vekit::UIImage();
        background->setImage("xfade-vol-bg.png", true);
        background->setId(kBackgroundSegmentId);
        addChild(background);
        background->setOriginAndSize(origin, zo::vekit::Size<float>(kSegmentWidth, size.height));
        m_background.push_back(background);
        auto* lit = new zo::vekit::UIImage();
        lit->setImage("xfade-vol-on.png", true);
        lit->setId(kLitSegmentId);
        lit->setTouchable(false);
        addChild(lit);
        lit->setOriginAndSize(origin, zo::vekit::Size<float>(kSegmentWidth, size.height));
        lit->setAlpha(kLitAlpha);
        lit->setHidden(true);
        m_lit.push_back(lit);
    }
    // Puts the tab in the middle for now; 33 segments give (33 - 4) / 2 = 14.
    const int k0 = std::max((n - kTabSegments) / 2, 0);
    m_tab->setOriginAndSize(
        zo::vekit::UIPoint(track.x + kSegmentPitch * k0, track.y), zo::vekit::Size<float>(kTabWidth, size.height));
    bringChildToFront(m_tab);
    // The new segments are all hidden and the tab is centred, so the owner's answer through
    // setValue is needed to show the real value again.
    sendValue(false, m_value);
}

void UIXFadeStrip::setValue(const float& value)
{
    // Clamping would let NaN through, so any non-finite value is shown as the centre.
    const float shown = std::isfinite(value) ? limited(value) : 0.0f;
    if (shown != m_value) {
        invalidateCache();
    }
    m_value = shown;
    const int n = segmentCount();
    const float f = (shown + 1) / 2;
    // A strip of fewer than four segments keeps the tab at the first.
    const int k = std::max(static_cast<int>(f * static_cast<float>(n - kTabSegments)), 0);
    // The tab covers segments k to k + 3, and those between it and the middle light up. With 33
    // segments, half is 16: value 1 gives k = 29 and lights 16 to 28, value -1 gives k = 0 and
    // lights 4 to 16, and value 0 gives k = 14 and lights none.
    const int half = n / 2;
    for (int i = 0; i < n; ++i) {
        m_lit[i]->setHidden(!((k + kTabSegments <= i && i <= half) || (half <= i && i < k)));
    }
    const zo::vekit::UIPoint track = trackOrigin();
    m_tab->setOrigin(zo::vekit::UIPoint(track.x + kSegmentPitch * k, track.y));
}

void UIXFadeStrip::sendValue(bool finalUpdate, float value)
{
    if (unusable() || !std::isfinite(value)) {
        return;
    }
    zo::vekit::UIMessage message(kUIMsgSliderChanged);
    message.set(UIKey::kId, getId());
    message.set(UIKey::kSerial, getSerial());
    message.set(UIKey::kFloatValue, value);
    message.set(UIKey::kFinalUpdate, finalUpdate);
    sendMessage(message);
}

float UIXFadeStrip::valueForPoint(const zo::vekit::UIPoint& p) const
{
    const float length = trackSize().width;
    if (length <= 0.0f) {
        return 0.0f;
    }
    // Distance from the track's left end. On a 100 point track, 20 gives -0.5 and, after the
    // factor 1.4, -0.7; 40 to 60 gives 0. The factor makes the value reach full scale about 11
    // points before either end.
    const float d = p.x - (getCenter().x - length / 2);
    float v = 0.0f;
    if (d < 0.4f * length) {
        v = d / (0.4f * length) - 1;
    } else if (d > 0.6f * length) {
        v = (d - 0.6f * length) / (0.4f * length);
    }
    return limited(1.4f * v);
}

UIXFadeTouch* UIXFadeStrip::findTouch(int touchId, std::size_t* index)
{
    for (std::size_t i = 0; i < m_touches.size(); ++i) {
        if (m_touches[i]->touchId == touchId) {
            if (index != nullptr) {
                *index = i;
            }
            return m_touches[i].get();
        }
    }
    return nullptr;
}

void UIXFadeStrip::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    // Claimed before the size check, so even an unusable strip takes the touch.
    claimTouch(handler);
    if (unusable()) {
        return;
    }
    const double now = zo::vekit::currentTime();
    bool doubleTap = false;
    // An ungrabbed last record is an earlier plain tap. It is dropped whether or not this touch
    // completes a double tap, so an ungrabbed record is never kept beside others. The time is
    // measured from start to start.
    if (!m_touches.empty() && !m_touches.back()->grabbed) {
        const UIXFadeTouch& last = *m_touches.back();
        doubleTap = distance(last.x, last.y, p.x, p.y) < kGrabDistance && now - last.startTime < kDoubleTapTime;
        m_touches.pop_back();
    }
    auto touch = std::make_unique<UIXFadeTouch>();
    touch->x = touch->previousX = p.x;
    touch->y = touch->previousY = p.y;
    touch->touchId = touchId;
    touch->startTime = now;
    const zo::vekit::UIPoint tab = m_tab->getCenter();
    touch->grabbed = distance(tab.x, tab.y, p.x, p.y) < kGrabDistance || doubleTap;
    if (!m_touches.empty()) {
        // Any record still here is grabbed, so a further finger takes over the drag and the value
        // jumps to its position.
        touch->grabbed = m_touches.back()->grabbed;
        m_touches.push_back(std::move(touch));
        sendValue(false, valueForPoint(p));
    } else {
        m_touches.push_back(std::move(touch));
        // A double tap jumps to the point; taking hold of the tab sends nothing until the finger
        // moves.
        if (doubleTap) {
            sendValue(false, valueForPoint(p));
        }
    }
}

void UIXFadeStrip::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    if (unusable()) {
        return;
    }
    UIXFadeTouch* touch = findTouch(touchId, nullptr);
    if (touch == nullptr) {
        return;
    }
    touch->previousX = touch->x;
    touch->previousY = touch->y;
    touch->x = p.x;
    touch->y = p.y;
    // Older fingers only have their positions updated, which touchEnded needs if one of them
    // becomes the newest.
    if (touch != m_touches.back().get() || !touch->grabbed) {
        return;
    }
    const float travel = 2 * (touch->x - touch->previousX) / (trackSize().width - 2);
    // Inside the detent the sent value is 0, so the true position is carried in m_detentOffset;
    // otherwise slow drags would restart from 0 at each move and stick. On a 102 point track, from
    // 0.1, moving 3 points left gives 0.04 and sends 0; 7 more points left give -0.1, which leaves
    // the detent.
    const float candidate = (m_detentOffset != 0.0f ? m_detentOffset : m_value) + travel;
    float value = 0.0f;
    if (candidate > -kDetent && candidate < kDetent) {
        m_detentOffset = candidate;
    } else {
        m_detentOffset = 0.0f;
        value = limited(candidate);
    }
    sendValue(false, value);
}

void UIXFadeStrip::touchEnded(const zo::vekit::UIPoint&, int touchId)
{
    if (unusable()) {
        return;
    }
    std::size_t index = 0;
    UIXFadeTouch* touch = findTouch(touchId, &index);
    if (touch == nullptr || !touch->grabbed) {
        return; // kept for double-tap detection
    }
    // This destroys the record, so touch must not be used afterwards.
    m_touches.erase(m_touches.begin() + static_cast<std::ptrdiff_t>(index));
    // With a finger still down, the value jumps to where the newest one is.
    if (!m_touches.empty()) {
        const UIXFadeTouch& latest = *m_touches.back();
        sendValue(false, valueForPoint(zo::vekit::UIPoint(latest.x, latest.y)));
    }
}

void UIXFadeStrip::touchCancelled(const zo::vekit::UIPoint&, int touchId)
{
    std::size_t index = 0;
    // Drops ungrabbed records too, so a cancelled tap cannot start a double tap. No value is sent.
    if (findTouch(touchId, &index) != nullptr) {
        m_touches.erase(m_touches.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

} // namespace zo::kesk
