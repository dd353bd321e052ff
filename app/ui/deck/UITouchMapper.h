#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::kesk {

// An invisible touch area that passes every touch on it to a target item,
// with the point moved to the same relative place inside the target: a
// small control becomes reachable through a larger area. The item the touch
// hit inside the target is remembered by its serial and found again before
// every event, so a relayout that deletes it only drops the touch.
class UITouchMapper : public zo::vekit::UIItem {
public:
    UITouchMapper() = default;
    ~UITouchMapper() override = default;

    // Not owned; must outlive the mapper.
    void setTarget(zo::vekit::UIItem* target) { m_target = target; }
    zo::vekit::UIItem* target() const { return m_target; }
    zo::vekit::UIPoint mapPoint(const zo::vekit::UIPoint& p) const;

    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    // The serial of the item the current touch hit, 0 when there is none.
    // Not an override of getSerial: the toolkit finds items by that serial
    // (finished animations, removal), and would take the mapper for its
    // handler.
    int handlerSerial() const;
    // The item the current touch hit, if it still exists.
    zo::vekit::UIItem* handler() const;

    void draw(const zo::vekit::UIRect&) override { }

private:
    zo::vekit::UIItem* m_target = nullptr; // not owned
    int m_handlerSerial = 0;
};

} // namespace zo::kesk
