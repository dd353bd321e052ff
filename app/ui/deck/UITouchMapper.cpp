/*
 * Forwards touches on one area to an item inside another, scaling the point between the two
 * rectangles. hitTest() must come first in a touch: it picks the inner item and stores its serial,
 * which the four event methods then look up. If the item is gone, the serial is cleared and the
 * rest of the touch does nothing.
 */
#include "UITouchMapper.h"

#include "DeckViewTypes.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUITouchMapperRegistered = [] {
    static zo::vekit::UIItemRegistrar<UITouchMapper> registrar("uitouchmapper");
    return true;
}();

zo::vekit::UIPoint UITouchMapper::mapPoint(const zo::vekit::UIPoint& p) const
{
    if (m_target == nullptr) {
        return p;
    }
    const zo::vekit::UIPoint origin = getOrigin();
    const zo::vekit::Size<float> size = getSize();
    // With the mapper at x 100 and 200 wide, a touch at 150 gives 0.25; in a target at x 10 and 40
    // wide that is 20. An area without width or height maps to the target's middle instead of
    // dividing by zero.
    const float fx = size.width > 0 ? (p.x - origin.x) / size.width : 0.5f;
    const float fy = size.height > 0 ? (p.y - origin.y) / size.height : 0.5f;
    const zo::vekit::UIPoint targetOrigin = m_target->getOrigin();
    const zo::vekit::Size<float> targetSize = m_target->getSize();
    return zo::vekit::UIPoint(targetOrigin.x + fx * targetSize.width, targetOrigin.y + fy * targetSize.height);
}

zo::vekit::UIItem* UITouchMapper::handler() const
{
    if (m_target == nullptr || m_handlerSerial == 0) {
        return nullptr;
    }
    zo::vekit::UIItem* found = nullptr;
    return m_target->findBySerial(m_handlerSerial, found) ? found : nullptr;
}

int UITouchMapper::handlerSerial() const
{
    return handler() != nullptr ? m_handlerSerial : 0;
}

bool UITouchMapper::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    // Cleared before any test, so a failed hit cannot leave the previous touch's item in place.
    m_handlerSerial = 0;
    if (m_target == nullptr || isHidden() || !containsPoint(p)) {
        return false;
    }
    zo::vekit::UIItem* inside = nullptr;
    if (!m_target->hitTest(mapPoint(p), inside) || inside == nullptr) {
        return false;
    }
    m_handlerSerial = inside->getSerial();
    // The mapper reports itself as hit, so that the events come here and can be mapped first.
    hit = this;
    return true;
}

void UITouchMapper::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handlerOut)
{
    claimTouch(handlerOut);
    if (zo::vekit::UIItem* item = handler()) {
        // The inner item's claim is dropped, since the mapper has claimed the touch for itself.
        zo::vekit::UIItem* ignored = nullptr;
        item->touchBegan(mapPoint(p), touchId, &ignored);
    } else {
        m_handlerSerial = 0;
    }
}

void UITouchMapper::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    if (zo::vekit::UIItem* item = handler()) {
        item->touchMoved(mapPoint(p), touchId);
    } else {
        m_handlerSerial = 0;
    }
}

void UITouchMapper::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    if (zo::vekit::UIItem* item = handler()) {
        item->touchEnded(mapPoint(p), touchId);
    } else {
        m_handlerSerial = 0;
    }
}

void UITouchMapper::touchCancelled(const zo::vekit::UIPoint& p, int touchId)
{
    if (zo::vekit::UIItem* item = handler()) {
        item->touchCancelled(mapPoint(p), touchId);
    } else {
        m_handlerSerial = 0;
    }
}

} // namespace zo::kesk
