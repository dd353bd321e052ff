#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "vekit/base/UIColor.h"
#include "vekit/base/UIRect.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/PixelBox.h"

namespace zo::vekit {

// Draws each frame into the bound screen target, and when that target still
// holds an earlier frame (its back buffer's age), redraws only what changed
// since: a frame in which only changes inside items redrawn on their own
// asked (UIItem::setRedrawnEveryFrame: a scrolling waveform, a play time;
// UIDisplayDemand::requestFor) redraws the whole tree cut by the scissor box
// to the areas the items that asked covered in the last frame and cover now,
// and to what earlier frames redrew since the target's pixels were drawn,
// clearing each first; it does not fill the still screen, nor the areas of
// such items that did not ask, again. A frame asked for the whole screen (UIDisplayDemand),
// one of a new size and one whose target's age is unknown are drawn whole.
// Main thread, inside a frame, with the screen target bound.
class ScreenRedraw {
public:
    using DrawTree = std::function<void(const UIRect& bounds)>;

    // One frame: bounds are the screen in points; bufferAge is how many
    // frames ago the target's pixels were drawn (1: the last frame; 0:
    // unknown); drawTree draws the whole tree, cleared to clearColor where it
    // redraws.
    void drawFrame(const UIRect& bounds, const UIColor& clearColor, int bufferAge, const DrawTree& drawTree);

    // The next frame is drawn whole (the target was drawn by other means).
    void invalidate() { m_width = 0; }

    // What the last frame redrew, in pixels of the target from its bottom
    // left; the whole target for a whole frame.
    const std::vector<PixelBox>& lastRedrawn() const { return m_lastRedrawn; }
    bool lastFrameWasWhole() const { return m_lastWhole; }

    // Frames of redrawn areas kept: older back buffers are drawn whole.
    static constexpr std::size_t kKeptFrames = 4;

private:
    // Redraws the tree cut to box after clearing there.
    void redraw(const PixelBox& box, const UIRect& bounds, const UIColor& clearColor, const DrawTree& drawTree);

    int m_width = 0;
    int m_height = 0;
    UIRect m_bounds;
    // The areas of the items redrawn on their own, as the last frame drew
    // them, each with the item (null: redrawn in every frame).
    std::vector<RecordedBox> m_liveAreas;
    // What each recent frame redrew, the last one first.
    std::deque<std::vector<PixelBox>> m_history;
    std::vector<PixelBox> m_lastRedrawn;
    bool m_lastWhole = false;
};

// Boxes that overlap or touch made one; more than a few made one in all
// (each box costs a pass over the tree).
std::vector<PixelBox> mergePixelBoxes(std::vector<PixelBox> boxes);

} // namespace zo::vekit
