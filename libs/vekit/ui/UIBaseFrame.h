#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vekit/ui/UIItem.h"
#include "vekit/ui/UITouch.h"

namespace zo::vekit {

// A screen: a root item that the navigation controller keeps on its stack,
// ticks and draws, and to which it routes every touch. Each touch is bound
// to the item hit when it began; later reports are matched to open touches
// by position (within 20 points on both axes), not by identity.
class UIBaseFrame : public UIItem {
public:
    // Distance, in points on each axis, within which a report belongs to an
    // open touch.
    static constexpr float kTouchMatchDistance = 20.0f;

    UIBaseFrame();
    ~UIBaseFrame() override;

    // Called once after the application built the frame.
    virtual void setup();
    // Called once per display frame, top frame only.
    virtual void updateTick(int arg);
    virtual void handleEngineMessage(const UIMessage& message);
    virtual void spareFrameHookA();
    // The application leaves the foreground.
    virtual void deactivate();
    // Returns the touch id, or 0 when nothing was hit.
    virtual int routeTouchBegan(const UIPoint& p);
    // Return the id of the matched touch, or 0.
    virtual int routeTouchMoved(const UIPoint& p, const UIPoint& previous);
    virtual int routeTouchEnded(const UIPoint& p, const UIPoint& previous);
    // Ends every open touch, newest first.
    virtual void endAllTouches();
    virtual void willAppear();
    virtual void willDisappear();
    virtual void updateBeforeDraw();
    // Opaque black.
    virtual UIColor backgroundColor();
    virtual void spareFrameHookB();
    // Later events of the touch go to item.
    virtual void transferTouch(int touchId, UIItem* item);

    // Records a touch at p with no target (so its later reports still
    // match) and returns its id.
    int addTouch(const UIPoint& p);

    size_t openTouchCount() const { return m_touches.size(); }
    const UITouch* openTouch(size_t index) const { return index < m_touches.size() ? m_touches[index].get() : nullptr; }

protected:
    // Set by subclasses: every routed touch-began also sends a debug-touch
    // message up from the frame.
    bool m_debugTouch = false;

private:
    void sendDebugTouch(UIItem* handler, const UIPoint& p);

    std::vector<std::unique_ptr<UITouch>> m_touches;
    int32_t m_nextTouchId = 1;
};

} // namespace zo::vekit
