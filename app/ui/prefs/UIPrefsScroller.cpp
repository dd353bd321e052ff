/*
 * Scrolls one content item vertically inside its own bounds, with momentum, a spring at both ends
 * and a scrollbar that fades out. The shared state is m_scrollOffset, the y of the content's top
 * edge: a drag sets it, updateScrolling moves it while no finger is down, and placeContent turns
 * it into the content's origin. Touches go to the scroller first, which passes them to the control
 * beneath until a vertical drag begins. Momentum, spring and fade advance only through update, so
 * it has to be called every frame.
 */
#include "UIPrefsScroller.h"

#include <cmath>

#include "PrefsChildren.h"
#include "PrefsViewTypes.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::kesk {

const bool kUIPrefsScrollerRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsScroller> registrar("uiprefsscroller");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "PrefsScroller.xml";
constexpr float kDragFactor = 0.5f; // the content follows half the finger's travel past an edge
constexpr float kSpringFactor = 0.33f; // share of an overshoot pulled back per frame
constexpr float kFadeTime = 0.25f; // seconds
constexpr int kEaseInOut = 3;
constexpr float kFadedAlpha = 0.1f;

} // namespace

UIPrefsScroller::UIPrefsScroller()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_scrollbar = findPrefsChild<zo::vekit::UIStretchImage>(this, "scrollbar", kLayoutFile, true);
}

float UIPrefsScroller::scrollerTop() const
{
    return topEdge(this);
}

void UIPrefsScroller::setContent(zo::vekit::UIItem* item)
{
    m_content = item;
    // Starts with the content's top edge on the page's top edge; the origin is its lower edge,
    // hence the height subtracted below.
    m_scrollOffset = scrollerTop();
    if (item != nullptr) {
        item->setOrigin(zo::vekit::UIPoint(getOrigin().x, m_scrollOffset - item->getHeight()));
        item->setClipRect(zo::vekit::UIRect(getOrigin(), getSize()));
    }
    if (m_scrollbar != nullptr) {
        bringChildToFront(m_scrollbar);
    }
}

// Claims every point inside the page for the scroller, even above a control, so that a drag can
// start anywhere. touchBegan then searches the content itself.
bool UIPrefsScroller::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    if (!isHidden() && isTouchable() && containsPoint(p)) {
        hit = this;
        return true;
    }
    return UIItem::hitTest(p, hit);
}

zo::vekit::UIItem* UIPrefsScroller::touchedItem()
{
    // The control is remembered by serial and looked up each time, so one that has left the
    // content gives null instead of a stale pointer.
    if (m_touchedSerial == 0 || m_content == nullptr) {
        return nullptr;
    }
    zo::vekit::UIItem* found = nullptr;
    return m_content->findBySerial(m_touchedSerial, found) ? found : nullptr;
}

void UIPrefsScroller::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    // A second finger is claimed as well but then ignored; m_touchId is 0 while no touch is
    // tracked.
    claimTouch(handler);
    if (m_touchId != 0) {
        return;
    }
    if (m_content != nullptr && m_content->getHeight() > getHeight() && m_scrollbar != nullptr) {
        m_scrollbar->setAlpha(1.0f);
    }
    m_touchId = touchId;
    m_dragState = kUndecided;
    m_start = p;
    m_startCopy = p;
    // The distance between finger and offset, so that the content does not jump to the finger when
    // scrolling starts.
    m_grabOffset = m_scrollOffset - p.y;
    m_startTime = zo::vekit::currentTime();
    m_sampleCount = 0;
    if (m_content != nullptr) {
        zo::vekit::UIItem* hit = nullptr;
        if (m_content->hitTest(p, hit) && hit != nullptr && hit != this) {
            m_touchedSerial = hit->getSerial();
            // The scroller keeps the touch: the control only hears about it.
            zo::vekit::UIItem* ignored = nullptr;
            hit->touchBegan(p, touchId, &ignored);
        }
    }
    // Putting a finger down stops content that is still gliding.
    m_velocity = 0;
}

void UIPrefsScroller::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    if (touchId != m_touchId || m_touchId == 0) {
        return;
    }
    if (m_dragState == kUndecided) {
        // Vertical travel is tested first and wins if both pass the threshold in one move. The
        // decision holds until the next touch.
        if (std::fabs(p.y - m_start.y) > m_dragThreshold) {
            m_dragState = kScrolling;
            if (zo::vekit::UIItem* touched = touchedItem()) {
                // The control already heard touchBegan, so it is told that the touch is no longer
                // its own; clearing the serial keeps later events from it.
                touched->touchCancelled(p, touchId);
            }
            m_touchedSerial = 0;
        } else if (std::fabs(p.x - m_start.x) > m_dragThreshold) {
            m_dragState = kHorizontal;
        }
    }
    if (m_dragState == kScrolling) {
        m_scrollOffset = p.y + m_grabOffset;
        clampScrollOffset(kDragFactor);
        const double now = zo::vekit::currentTime();
        // A ring of the last four positions. They are stored after the clamp, so the speed is that
        // of the content and not of the finger.
        m_samples[m_sampleCount % 4] = Sample { m_scrollOffset, now };
        ++m_sampleCount;
        // Up to four samples the oldest is in slot 0; after that it is the slot to be overwritten
        // next. With five samples, slot 0 holds the fifth and slot 1 the oldest.
        const Sample& oldest = m_sampleCount <= 4 ? m_samples[0] : m_samples[m_sampleCount % 4];
        const double dt = now - oldest.time;
        // Equal time stamps give no speed; the last one stays.
        if (dt > 0) {
            const double v = (m_scrollOffset - oldest.offset) / dt;
            m_velocity
                = static_cast<float>(v > m_maxVelocity ? m_maxVelocity : (v < -m_maxVelocity ? -m_maxVelocity : v));
        }
        placeContent();
    } else if (zo::vekit::UIItem* touched = touchedItem()) {
        touched->touchMoved(p, touchId);
    }
}

void UIPrefsScroller::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    if (touchId != m_touchId || m_touchId == 0) {
        return;
    }
    if (m_dragState != kScrolling) {
        if (zo::vekit::UIItem* touched = touchedItem()) {
            touched->touchEnded(p, touchId);
        }
    }
    // m_velocity is left as it is: once the id is 0, updateScrolling carries on with it as
    // momentum.
    m_touchId = 0;
    m_touchedSerial = 0;
}

void UIPrefsScroller::childRemoved(int childSerial)
{
    if (childSerial != 0 && childSerial == m_touchedSerial) {
        // The removed control gets a cancel if it can still be found. No current finger position
        // is passed in, so the start point is used.
        if (zo::vekit::UIItem* touched = touchedItem()) {
            touched->touchCancelled(m_start, m_touchId);
        }
        m_touchedSerial = 0;
    }
}

void UIPrefsScroller::layoutContents()
{
    const float top = scrollerTop();
    // Moves the offset by as much as the page's top edge moved since the last layout, so the
    // content keeps its scroll position relative to the page.
    m_scrollOffset += top - m_lastTop;
    m_lastTop = top;
}

void UIPrefsScroller::clampScrollOffset(float factor)
{
    if (m_content == nullptr) {
        return;
    }
    const float top = scrollerTop();
    const float contentHeight = m_content->getHeight();
    // The largest offset allowed, where the content's lower edge meets the page's. For a page from
    // 0 to 400 and content 1000 high, the offset runs from 400 to 1000; content shorter than the
    // page has no room to scroll.
    const float bottom = getOrigin().y + (contentHeight > getHeight() ? contentHeight : getHeight());
    if (top - m_scrollOffset > m_edgeTolerance) {
        // Takes back only a share of the overshoot. An offset 30 past the edge ends 15 past it
        // with the drag factor, and about 20 past it after one frame of the spring.
        m_scrollOffset += (top - m_scrollOffset) * factor;
    } else if (m_scrollOffset - bottom > m_edgeTolerance) {
        m_scrollOffset += (bottom - m_scrollOffset) * factor;
    }
}

void UIPrefsScroller::updateScrolling()
{
    const double now = zo::vekit::currentTime();
    if (m_touchId == 0) {
        const float dt = static_cast<float>(now - m_lastUpdate);
        if (std::fabs(m_velocity) > m_momentumThreshold && dt >= 0) {
            // The speed decays with elapsed time rather than by frame count: it halves when dt
            // equals m_decayTime.
            m_velocity = m_velocity * m_decayTime / (dt + m_decayTime);
            m_scrollOffset += dt * m_velocity;
        }
        clampScrollOffset(kSpringFactor);
    }
    // Updated during a touch too, so the first frame after release does not count the whole drag
    // as elapsed time.
    m_lastUpdate = now;
}

void UIPrefsScroller::placeContent()
{
    if (m_content == nullptr) {
        return;
    }
    m_content->setClipRect(zo::vekit::UIRect(getOrigin(), getSize()));
    m_content->setOrigin(zo::vekit::UIPoint(getOrigin().x, m_scrollOffset - m_content->getHeight()));
}

void UIPrefsScroller::stepScrollbar()
{
    if (m_scrollbar == nullptr || m_content == nullptr) {
        return;
    }
    const float height = getHeight();
    const float contentHeight = m_content->getHeight();
    if (m_touchId != 0 || std::fabs(m_velocity) > m_momentumThreshold) {
        // The bar's length and place divide by the content's extra height:
        // only content taller than the page has a bar to lay out.
        if (contentHeight <= height) {
            return;
        }
        const float ratio = height / contentHeight;
        // 0 at the top of the content and 1 at its end. For a page 400 high and content 1000 high
        // the bar is 160 long, and its centre goes from 120 above the page's centre to 120 below.
        const float scrolled = (m_scrollOffset - scrollerTop()) / (contentHeight - height);
        const float barWidth = m_scrollbar->getWidth();
        const zo::vekit::UIPoint centre = getCenter();
        m_scrollbar->setCenterAndSize(zo::vekit::UIPoint(centre.x + getWidth() * 0.5f - barWidth,
                                          centre.y - (scrolled - 0.5f) * height * (1 - ratio)),
            zo::vekit::Size<float>(barWidth, ratio * height));
    } else if (!m_scrollbar->isAlphaAnimating() && m_scrollbar->getAlpha() > kFadedAlpha) {
        // Starts the fade once: the first test skips a fade in progress, the alpha test one that
        // has finished.
        m_scrollbar->animateAlpha(0.0f, kFadeTime, kEaseInOut, false, 0.0f);
    }
}

void UIPrefsScroller::update()
{
    if (m_content != nullptr) {
        updateScrolling();
        stepScrollbar();
        // Placed after updateScrolling so that the content is drawn at this frame's offset.
        placeContent();
    }
    if (m_scrollbar != nullptr) {
        m_scrollbar->setClipRect(zo::vekit::UIRect(getOrigin(), getSize()));
    }
}

} // namespace zo::kesk
