/*
 * Passes touches, drawing and messages to the last frame of a vector of plain pointers, and does
 * nothing, or answers 0 or false, while that vector is empty. Resizing, ending touches, purging
 * textures and stepping animations go through the whole vector instead. Touches, re-layouts,
 * pushes and changed view rectangles also ask UIDisplayDemand for a new picture. The view
 * rectangle is shared state: pushFrame sizes a new frame from it, so a push before the first
 * setViewRect uses the default one until setViewRect resizes the stack.
 */
#include "vekit/ui/UINavController.h"

#include <cassert>

#include "vekit/base/UIMessage.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UITestGestureDriver.h"

namespace zo::vekit {

UINavController::UINavController()
    : m_mainThread(std::this_thread::get_id())
{
}

UINavController::~UINavController()
{
    // The driver was built with this controller as its delegate, so it is let go while the
    // controller is still whole. Clearing the vector deletes no frame.
    m_gestureDriver.reset();
    m_frames.clear();
}

int UINavController::touchBegan(const UIPoint& p)
{
    UIDisplayDemand::request();
    UIBaseFrame* top = topFrame();
    return top ? top->routeTouchBegan(p) : 0;
}

int UINavController::touchMoved(const UIPoint& p, const UIPoint& previous)
{
    UIDisplayDemand::request();
    UIBaseFrame* top = topFrame();
    return top ? top->routeTouchMoved(p, previous) : 0;
}

int UINavController::touchEnded(const UIPoint& p, const UIPoint& previous)
{
    UIDisplayDemand::request();
    UIBaseFrame* top = topFrame();
    return top ? top->routeTouchEnded(p, previous) : 0;
}

bool UINavController::findItemPositionByPath(const String& path, int id, int tag, UIPoint& out, unsigned matchIndex)
{
    assert(isMainThread() && "item lookups read the tree without a lock: main thread only");
    UIBaseFrame* top = topFrame();
    if (!top) {
        return false;
    }
    std::vector<UIPoint> positions;
    top->findItemPositionsByPath(path, id, tag, matchIndex, positions, 0);
    // matchIndex counts from 0, so index 2 needs at least three positions. On failure out keeps
    // what the caller put there.
    if (positions.size() > matchIndex) {
        out = positions[matchIndex];
        return true;
    }
    return false;
}

bool UINavController::findItemPosition(const String& name, int id, int tag, UIPoint& out, unsigned matchIndex)
{
    assert(isMainThread() && "item lookups read the tree without a lock: main thread only");
    UIBaseFrame* top = topFrame();
    if (!top) {
        return false;
    }
    std::vector<UIPoint> positions;
    top->findItemPositions(name, id, tag, matchIndex, positions);
    if (positions.size() > matchIndex) {
        out = positions[matchIndex];
        return true;
    }
    return false;
}

bool UINavController::isOnScreen(const UIPoint& p)
{
    const UIRect& view = m_viewRect;
    // A view without area counts as not set yet, and then no point is turned away.
    if (view.size.width <= 0 || view.size.height <= 0) {
        return true;
    }
    // The right and bottom edges are outside: with origin 0 and width 100, x = 0 is inside and x =
    // 100 is not.
    return p.x >= view.origin.x && p.x < view.origin.x + view.size.width && p.y >= view.origin.y
        && p.y < view.origin.y + view.size.height;
}

void UINavController::endAllTouches()
{
    for (UIBaseFrame* frame : m_frames) {
        frame->endAllTouches();
    }
}

void UINavController::tick(int arg)
{
    // An index with the size read anew each round stays valid if a step pushes a frame and the
    // vector reallocates; an iterator would not.
    for (size_t i = 0; i < m_frames.size(); ++i) {
        m_frames[i]->stepAnimations();
    }
    if (UIBaseFrame* top = topFrame()) {
        top->updateTick(arg);
    }
    // Scripted touches land where this frame puts the items, not where the
    // frame before left them.
    if (m_gestureDriver) {
        m_gestureDriver->step();
    }
}

void UINavController::updateBeforeDraw()
{
    UIBaseFrame* top = topFrame();
    if (!top) {
        return;
    }
    // The counter moves before the top frame prepares itself, so that work already sees the new
    // number. With an empty stack it stands still.
    UIFrameCounter::increment();
    top->updateBeforeDraw();
}

void UINavController::draw(const UIRect& clip)
{
    if (UIBaseFrame* top = topFrame()) {
        top->draw(clip);
    }
}

void UINavController::deactivate()
{
    if (UIBaseFrame* top = topFrame()) {
        top->deactivate();
    }
}

void UINavController::relayout(bool animated)
{
    UIDisplayDemand::request();
    if (UIBaseFrame* top = topFrame()) {
        top->relayoutAnimated(animated ? kTransitionDuration : 0.0f, UIAnimation::kLinear);
    }
}

void UINavController::pushFrame(UIBaseFrame* frame, bool animated)
{
    if (!frame) {
        return;
    }
    const UIPoint center(
        m_viewRect.origin.x + m_viewRect.size.width / 2.0f, m_viewRect.origin.y + m_viewRect.size.height / 2.0f);
    if (UIBaseFrame* top = topFrame()) {
        if (animated) {
            top->animateFrame(center, Size<float>(0.0f, 0.0f), kTransitionDuration, UIAnimation::kEaseInOut, false);
        }
        // The old top hears this while it is still the top frame, since the new one joins the
        // stack at the end.
        top->willDisappear();
    }
    if (animated) {
        // The new frame must start at size zero in the centre before animateFrame sets the full
        // view as its goal, or there would be nothing to grow from.
        frame->setCenter(center);
        frame->setSize(Size<float>(0.0f, 0.0f));
        frame->animateFrame(center, m_viewRect.size, kTransitionDuration, UIAnimation::kEaseInOut, false);
    } else {
        frame->setCenterAndSize(center, m_viewRect.size);
    }
    frame->willAppear();
    m_frames.push_back(frame);
    UIDisplayDemand::request();
}

void UINavController::setViewRect(const UIRect& rect)
{
    if (rect == m_viewRect) {
        return;
    }
    m_viewRect = rect;
    UIDisplayDemand::request();
    const UIPoint center(rect.origin.x + rect.size.width / 2.0f, rect.origin.y + rect.size.height / 2.0f);
    for (UIBaseFrame* frame : m_frames) {
        frame->setCenterAndSize(center, rect.size);
    }
}

bool UINavController::popMessage(UIMessage& out)
{
    UIBaseFrame* top = topFrame();
    return top ? top->popMessage(out) : false;
}

void UINavController::purgeTextures(bool force)
{
    for (UIBaseFrame* frame : m_frames) {
        frame->purgeTexturesRecursive(force);
    }
}

std::weak_ptr<UITestGestureDriver> UINavController::getGestureDriver()
{
    // Made on first request, so tick has no driver to step before that. Callers get a weak pointer
    // and must lock it for each use, as the controller keeps the owning one.
    if (!m_gestureDriver) {
        m_gestureDriver = std::make_shared<UITestGestureDriver>(this);
    }
    return m_gestureDriver;
}

} // namespace zo::vekit
