/*
 * Shows one topic, either a layout built into a container or a single image, and scrolls it with
 * drag, momentum and soft edges. The state everything hangs on is m_contentTop, the y of the
 * content's upper edge, with y growing upwards. Touches set it and the velocity; update, run every
 * frame, carries the momentum on, pulls overshoot back and then places content, bar and OK button
 * from it. The page takes touches itself and forwards them to the child under the finger until the
 * touch turns into a drag.
 */
#include "UINotificationPage2.h"

#include <algorithm>
#include <cmath>

#include "FindLayoutChild.h"
#include "PanelViewTypes.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::kesk {

const bool kUINotificationPage2Registered = [] {
    static zo::vekit::UIItemRegistrar<UINotificationPage2> registrar("uinotificationpage2");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "NotificationPage2.xml";
constexpr float kReleasedEaseBack = 0.33f; // of the overshoot, per frame
constexpr float kDraggedOvershoot = 0.5f; // the content follows the finger at half the overshoot
constexpr float kBarFadeTime = 0.25f; // seconds
// At or below this alpha the bar counts as faded out and no new fade starts.
constexpr float kBarVisibleAlpha = 0.1f;
constexpr int kEaseInOut = 3;

} // namespace

UINotificationPage2::UINotificationPage2()
{
    {
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    m_scrollBar = findLayoutChild<zo::vekit::UIStretchImage>(this, "scrollbar", kLayoutFile);
    m_okButton = findLayoutChild<zo::vekit::UIButton>(this, "okbtn", kLayoutFile);
    // Image and container both start hidden, so content() is null until something is shown. They
    // are created here and not looked up, so the other methods use them without a null check.
    m_image = new zo::vekit::UIImage();
    m_image->setHidden(true);
    addChild(m_image);
    m_container = new zo::vekit::UIItem();
    m_container->setTouchable(false); // its children get the touches the page forwards
    m_container->setHidden(true);
    addChild(m_container);
    if (m_scrollBar != nullptr) {
        // Image and container were added after the layout's children and would otherwise cover the
        // bar.
        bringChildToFront(m_scrollBar);
    }
    if (m_okButton != nullptr) {
        m_okButton->setHidden(true);
    }
}

// The container wins when both are visible; the show methods leave just one of them so.
zo::vekit::UIItem* UINotificationPage2::content() const
{
    if (!m_container->isHidden()) {
        return m_container;
    }
    return m_image->isHidden() ? nullptr : m_image;
}

float UINotificationPage2::contentHeight() const
{
    const zo::vekit::UIItem* shown = content();
    return shown != nullptr ? shown->getHeight() : 0.0f;
}

// Turns the upper edge into an origin at the lower left. With a page from 0 to 400, content 600
// high and m_contentTop at 400, the origin is -200, so the lowest 200 points are clipped until the
// user scrolls.
void UINotificationPage2::placeContent()
{
    zo::vekit::UIItem* shown = content();
    if (shown == nullptr) {
        return;
    }
    const zo::vekit::UIRect page(getOrigin(), getSize());
    shown->setClipRect(page);
    shown->setOrigin(zo::vekit::UIPoint(page.origin.x, m_contentTop - shown->getHeight()));
}

void UINotificationPage2::showItemLayout(const zo::vekit::String& layoutFile, float height)
{
    // A missing or broken file gets the loader's log line and leaves the page empty.
    Resource layout(layoutFile);
    m_container->removeAllChildren();
    // The height comes from outside the page; NaN, infinite, zero or negative values become 0 so
    // that no scroll arithmetic runs on them.
    const float safeHeight = std::isfinite(height) && height > 0 ? height : 0.0f;
    m_container->setCenterAndSize(getCenter(), zo::vekit::Size<float>(getWidth(), safeHeight));
    layout.instantiate(m_container);
    layout.applyLayout(m_container);
    m_contentTop = pageTop();
    // Visibility has to change before placeContent, which works on whatever content() finds
    // visible.
    m_container->setHidden(false);
    m_image->setHidden(true);
    placeContent();
}

// Shows the picture at its natural size. The container keeps its children but is hidden, and
// touchBegan does not forward to a hidden container.
void UINotificationPage2::showImage(const zo::vekit::String& imageFile)
{
    m_image->setImage(imageFile, false);
    m_image->setCenterAndSize(getCenter(), m_image->getImageSize());
    m_contentTop = pageTop();
    m_image->setHidden(false);
    m_container->setHidden(true);
    placeContent();
}

void UINotificationPage2::setOkButtonVisible(const bool& visible)
{
    if (m_okButton != nullptr) {
        m_okButton->setHidden(!visible);
    }
}

void UINotificationPage2::update()
{
    updateScrolling();
    layoutScrollBar();
    placeContent();
    const zo::vekit::UIRect page(getOrigin(), getSize());
    if (m_okButton != nullptr) {
        const float contentBottom = m_contentTop - contentHeight();
        // Puts the button's upper edge on the content's lower edge, so it scrolls along. Content
        // ending at -200 and a button 40 high give a centre at -220.
        m_okButton->setCenter(zo::vekit::UIPoint(getCenter().x, contentBottom - m_okButton->getHeight() / 2));
    }
    if (m_scrollBar != nullptr) {
        m_scrollBar->setClipRect(page);
    }
}

void UINotificationPage2::updateScrolling()
{
    const double now = zo::vekit::currentTime();
    // No step before the first one, and none backwards.
    const double dt = m_lastMomentumStep > 0 && now > m_lastMomentumStep ? now - m_lastMomentumStep : 0.0;
    // While a finger is down, touchMoved does the scrolling. The time is still kept up to date, so
    // the first step after release covers one frame and not the whole touch.
    if (m_trackedTouch != 0) {
        m_lastMomentumStep = now;
        return;
    }
    if (m_velocity > m_momentumThreshold || m_velocity < -m_momentumThreshold) {
        // Slows down by time and not by frame count: a step as long as m_decayTime halves the
        // speed. The factor stays between 0 and 1, so even a long frame cannot reverse the
        // direction.
        m_velocity = static_cast<float>(m_velocity * m_decayTime / (dt + m_decayTime));
        m_contentTop += static_cast<float>(dt * m_velocity);
    }
    clampScrollOffset(kReleasedEaseBack);
    m_lastMomentumStep = now;
}

// Moves m_contentTop back by a fraction of its overshoot. With a page from 0 to 400, content 600
// and a button of 40, the range is 400 to 640; at 640 the button just fits above the page's
// bottom. At 700 the overshoot is 60, and a fraction of 0.5 gives 670.
void UINotificationPage2::clampScrollOffset(float fraction)
{
    const float y0 = getOrigin().y;
    const float pageHeight = getHeight();
    const float buttonHeight = m_okButton != nullptr ? m_okButton->getHeight() : 0.0f;
    const float top = y0 + pageHeight;
    // The maximum keeps the end from falling below the top, so short content rests at the page's
    // top edge.
    const float end = y0 + std::max(contentHeight() + buttonHeight, pageHeight);
    const float pulledDown = top - m_contentTop;
    const float pushedPast = m_contentTop - end;
    if (pulledDown > m_edgeTolerance) {
        m_contentTop += pulledDown * fraction;
    } else if (pushedPast > m_edgeTolerance) {
        m_contentTop -= pushedPast * fraction;
    }
}

void UINotificationPage2::layoutScrollBar()
{
    if (m_scrollBar == nullptr) {
        return;
    }
    const bool moving = m_trackedTouch != 0 || m_velocity > m_momentumThreshold || m_velocity < -m_momentumThreshold;
    if (!moving) {
        // The animation test keeps a running fade from being restarted every frame.
        if (!m_scrollBar->isAlphaAnimating() && m_scrollBar->getAlpha() > kBarVisibleAlpha) {
            m_scrollBar->animateAlpha(0.0f, kBarFadeTime, kEaseInOut, false, 0.0f);
        }
        return;
    }
    const float pageHeight = getHeight();
    const float height = contentHeight();
    // Content that fits the page has nothing to scroll, and the ratios
    // below would divide by zero.
    if (height <= pageHeight) {
        return;
    }
    // The bar covers the same share of the page as the page does of the content, and p is the
    // scrolled share, 0 at the top. For a page of 400 and content of 600, r is 2/3 and the bar
    // about 267 high; at p = 0 its centre lies about 67 above the page's centre, so its upper end
    // meets the page's top.
    const float r = pageHeight / height;
    const float p = (m_contentTop - pageTop()) / (height - pageHeight);
    const float barWidth = m_scrollBar->getWidth();
    const zo::vekit::UIPoint center = getCenter();
    m_scrollBar->setCenterAndSize(
        zo::vekit::UIPoint(center.x + getWidth() / 2 - barWidth, center.y - (p - 0.5f) * pageHeight * (1 - r)),
        zo::vekit::Size<float>(barWidth, r * pageHeight));
}

bool UINotificationPage2::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    // Tested first because the button hangs below the content and can lie outside the page. Inside
    // the page the hit is the page itself, and touchBegan looks for the child.
    if (m_okButton != nullptr && !m_okButton->isHidden() && m_okButton->containsPoint(p)) {
        hit = m_okButton;
        return true;
    }
    if (containsPoint(p)) {
        hit = this;
        return true;
    }
    return UIItem::hitTest(p, hit);
}

// Looks the child up by serial each time, because showItemLayout can remove it while the touch is
// still going on.
zo::vekit::UIItem* UINotificationPage2::rememberedChild()
{
    return m_touchedChildSerial != 0 ? findDescendantBySerial(m_touchedChildSerial) : nullptr;
}

void UINotificationPage2::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    claimTouch(handler);
    // A tracked id of 0 means no touch. A second finger is claimed but otherwise ignored.
    if (m_trackedTouch != 0) {
        return;
    }
    m_touchedChildSerial = 0;
    zo::vekit::UIItem* hit = nullptr;
    if (!m_container->isHidden() && m_container->hitTest(p, hit) && hit != nullptr && hit != m_container) {
        m_touchedChildSerial = hit->getSerial();
        // The child would claim the touch for itself; the page keeps it and
        // forwards what the child should see.
        zo::vekit::UIItem* childHandler = nullptr;
        hit->touchBegan(p, touchId, &childHandler);
    }
    if (m_scrollBar != nullptr && contentHeight() > getHeight()) {
        m_scrollBar->setAlpha(1.0f);
    }
    m_touchStart = p;
    m_lastTouch = p;
    // Keeps the content from jumping to the finger: with the top at 500 and a touch at 300 the
    // offset is 200, so a move to 320 gives 520.
    m_touchOffset = m_contentTop - p.y;
    m_touchStartTime = zo::vekit::currentTime();
    m_velocity = 0;
    m_trackedTouch = touchId;
    m_dragging = false;
}

void UINotificationPage2::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    if (m_trackedTouch == 0 || touchId != m_trackedTouch) {
        return;
    }
    m_lastTouch = p;
    m_contentTop = p.y + m_touchOffset;
    // The position is recomputed from the finger on each move, so the halved overshoot does not
    // shrink further from move to move.
    clampScrollOffset(kDraggedOvershoot);
    const double now = zo::vekit::currentTime();
    m_samples[m_sampleCount % 4] = Sample { m_contentTop, now };
    ++m_sampleCount;
    // Four samples are kept in a ring, and after the increment the next slot to be overwritten is
    // the oldest. After six moves that is slot 2, written three moves before the newest; measuring
    // over that span evens out jitter.
    const Sample& oldest = m_samples[m_sampleCount < 4 ? 0 : m_sampleCount % 4];
    // Moves with equal time stamps give no speed (it would be infinite or NaN).
    const double span = now - oldest.time;
    if (span > 0) {
        const double speed = (m_contentTop - oldest.top) / span;
        m_velocity = static_cast<float>(std::clamp(speed, -double(m_maxVelocity), double(m_maxVelocity)));
    }
    if (!m_dragging && std::fabs(p.y - m_touchStart.y) > m_dragThreshold) {
        m_dragging = true;
        // The child is cancelled so that releasing the finger after a scroll does not press it,
        // and then forgotten so that touchEnded has nothing to forward.
        if (zo::vekit::UIItem* child = rememberedChild()) {
            child->touchCancelled(p, touchId);
        }
        m_touchedChildSerial = 0;
    }
}

// Passes the end on to the child only if the touch stayed a tap. The velocity is left as it is,
// and updateScrolling carries it on once the tracked id is 0.
void UINotificationPage2::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    if (m_trackedTouch == 0 || touchId != m_trackedTouch) {
        return;
    }
    if (!m_dragging) {
        if (zo::vekit::UIItem* child = rememberedChild()) {
            child->touchEnded(p, touchId);
        }
    }
    m_trackedTouch = 0;
    m_dragging = false;
    m_touchedChildSerial = 0;
}

void UINotificationPage2::touchCancelled(const zo::vekit::UIPoint& p, int touchId)
{
    if (m_trackedTouch == 0 || touchId != m_trackedTouch) {
        return;
    }
    // Without this the tracked id would stay and the page would ignore
    // every later touch.
    if (zo::vekit::UIItem* child = rememberedChild()) {
        child->touchCancelled(p, touchId);
    }
    m_trackedTouch = 0;
    m_dragging = false;
    m_touchedChildSerial = 0;
}

void UINotificationPage2::setActiveLink(int serial)
{
    m_activeLinkSerial = serial;
    // The cast gives null both for a serial that is not found and for an item that is not a
    // button.
    if (auto* button = dynamic_cast<zo::vekit::UIButton*>(findDescendantBySerial(serial))) {
        button->setActive(true);
    }
}

void UINotificationPage2::clearActiveLink()
{
    if (m_activeLinkSerial == 0) {
        return;
    }
    if (auto* button = dynamic_cast<zo::vekit::UIButton*>(findDescendantBySerial(m_activeLinkSerial))) {
        button->setActive(false);
    }
}

} // namespace zo::kesk
