#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "vekit/base/UIRect.h"
#include "vekit/ui/UITestGestureDriverDelegate.h"

namespace zo::vekit {

class UIBaseFrame;
class UIMessage;
class UITestGestureDriver;

// The stack of screens. Only the top frame is drawn, updated and touched;
// frames below keep finishing their animations. The controller does not own
// its frames. It is the toolkit's single entry point for the platform layer
// (touches, view rectangle, draw) and the application shell (tick, push,
// unhandled UI messages). Main thread only.
class UINavController : public UITestGestureDriverDelegate {
public:
    // Duration of animated pushes and re-layouts, in seconds.
    static constexpr float kTransitionDuration = 0.25f;

    UINavController();
    ~UINavController() override;
    UINavController(const UINavController&) = delete;
    UINavController& operator=(const UINavController&) = delete;

    int touchBegan(const UIPoint& p) override;
    int touchMoved(const UIPoint& p, const UIPoint& previous) override;
    int touchEnded(const UIPoint& p, const UIPoint& previous) override;
    // Position of match number matchIndex of the path in the top frame.
    // Main thread only: the tree is read without a lock.
    bool findItemPositionByPath(const String& path, int id, int tag, UIPoint& out, unsigned matchIndex) override;
    bool findItemPosition(const String& name, int id, int tag, UIPoint& out, unsigned matchIndex) override;
    // Inside the view; with no view set, everywhere.
    bool isOnScreen(const UIPoint& p) override;

    void endAllTouches();
    // Once per display frame: the animation pass of every frame bottom to
    // top, the top frame's updateTick, then the gesture driver's step.
    void tick(int arg);
    // Advances the frame counter and prepares the top frame for drawing.
    void updateBeforeDraw();
    void draw(const UIRect& clip);
    void deactivate();
    void relayout(bool animated);
    // The new frame fills the view; animated, the old top shrinks to the
    // view centre while the new one grows from it.
    void pushFrame(UIBaseFrame* frame, bool animated);
    // A changed rectangle resizes every frame on the stack.
    void setViewRect(const UIRect& rect);
    const UIRect& getViewRect() const { return m_viewRect; }
    // The oldest message nobody in the top frame handled.
    bool popMessage(UIMessage& out);
    void purgeTextures(bool force);
    std::weak_ptr<UITestGestureDriver> getGestureDriver();

    UIBaseFrame* topFrame() const { return m_frames.empty() ? nullptr : m_frames.back(); }
    size_t frameCount() const { return m_frames.size(); }

private:
    bool isMainThread() const { return std::this_thread::get_id() == m_mainThread; }

    std::vector<UIBaseFrame*> m_frames;
    UIRect m_viewRect;
    std::shared_ptr<UITestGestureDriver> m_gestureDriver;
    std::thread::id m_mainThread;
};

} // namespace zo::vekit
