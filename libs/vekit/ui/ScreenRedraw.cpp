#include "vekit/ui/ScreenRedraw.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UIDisplayDemand.h"

namespace zo::vekit {

namespace {

// Boxes of more than this many passes over the tree are drawn as one.
constexpr std::size_t kMostPasses = 4;

bool meet(const PixelBox& a, const PixelBox& b)
{
    return a.x <= b.right() && b.x <= a.right() && a.y <= b.top() && b.y <= a.top();
}

// A pixel's margin around an item's area: lines and rounding at its edges.
PixelBox withMargin(const PixelBox& box, const PixelBox& screen)
{
    return PixelBox { box.x - 1, box.y - 1, box.width + 2, box.height + 2 }.intersection(screen);
}

} // namespace

std::vector<PixelBox> mergePixelBoxes(std::vector<PixelBox> boxes)
{
    std::erase_if(boxes, [](const PixelBox& box) { return box.empty(); });
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                if (meet(boxes[i], boxes[j])) {
                    boxes[i] = boxes[i].united(boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    if (boxes.size() > kMostPasses) {
        PixelBox all;
        for (const PixelBox& box : boxes) {
            all = all.united(box);
        }
        boxes.assign(1, all);
    }
    return boxes;
}

void ScreenRedraw::redraw(
    const PixelBox& box, const UIRect& bounds, const UIColor& clearColor, const DrawTree& drawTree)
{
    GLRenderDest::setScissor(box);
    // The screen's opaque background, drawn first, covers the clear, and
    // what the last frame's opaque copies covered is left to them.
    g_glRenderer.clearBeforeFirstDraw(clearColor.red, clearColor.green, clearColor.blue, clearColor.alpha, true);
    drawTree(bounds);
    g_glRenderer.settleClear();
    if (!g_glRenderer.unclearedWereDrawnOver()) {
        g_glRenderer.clearBeforeFirstDraw(clearColor.red, clearColor.green, clearColor.blue, clearColor.alpha);
        drawTree(bounds);
        g_glRenderer.settleClear();
    }
    m_lastRedrawn.push_back(box.empty() ? PixelBox { 0, 0, m_width, m_height } : box);
}

void ScreenRedraw::drawFrame(const UIRect& bounds, const UIColor& clearColor, int bufferAge, const DrawTree& drawTree)
{
    const int width = GLRenderDest::currentViewportWidth();
    const int height = GLRenderDest::currentViewportHeight();
    // Taken every frame, so that a demand made before a whole frame does
    // not make the next one whole too.
    bool whole = UIDisplayDemand::takeWholeScreen();
    if (width != m_width || height != m_height || bounds != m_bounds) {
        m_width = width;
        m_height = height;
        m_bounds = bounds;
        m_history.clear();
        whole = true;
    }
    // The areas redrawn since the target's pixels were drawn must be redrawn
    // again; a whole frame among them, or one too old, makes this one whole.
    std::vector<PixelBox> stale;
    if (bufferAge < 1 || static_cast<std::size_t>(bufferAge) - 1 > m_history.size()) {
        whole = true;
    } else {
        for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(bufferAge); ++i) {
            stale.insert(stale.end(), m_history[i].begin(), m_history[i].end());
        }
    }

    // Taken every frame too: an area asked for before a whole frame is
    // redrawn by it.
    const std::vector<const void*> asked = UIDisplayDemand::takeAskedAreas();
    const auto wasAsked = [&asked](const void* key) {
        return key == nullptr || std::find(asked.begin(), asked.end(), key) != asked.end();
    };

    GLRenderDest::setRecorded(true);
    g_glRenderer.takeRecordedBounds();
    g_glRenderer.beginOpaqueFrame();
    m_lastRedrawn.clear();
    std::vector<RecordedBox> drawn;
    if (!whole) {
        // The areas in which something asked, where they were drawn last.
        std::vector<PixelBox> wanted;
        for (const RecordedBox& live : m_liveAreas) {
            if (wasAsked(live.key)) {
                wanted.push_back(live.box);
            }
        }
        wanted.insert(wanted.end(), stale.begin(), stale.end());
        const std::vector<PixelBox> areas = mergePixelBoxes(wanted);
        const PixelBox screen { 0, 0, width, height };
        for (const PixelBox& area : areas) {
            if (area.contains(screen)) {
                whole = true;
            }
        }
        if (!whole) {
            for (const PixelBox& area : areas) {
                redraw(area, bounds, clearColor, drawTree);
                // Every pass draws the same; the first one's record is kept.
                std::vector<RecordedBox> recorded = g_glRenderer.takeRecordedBounds();
                if (drawn.empty()) {
                    drawn.swap(recorded);
                }
            }
            if (areas.empty()) {
                // Nothing asked: one pass cut to nothing finds out what is
                // drawn now.
                redraw(PixelBox { 0, 0, 1, 1 }, bounds, clearColor, drawTree);
                drawn = g_glRenderer.takeRecordedBounds();
            }
            // Areas covered now that the redrawn ones did not hold (an item
            // that grew or moved, or began to be drawn) are redrawn too; one
            // that did not ask and covers what it covered is left as it is.
            std::vector<PixelBox> beyond;
            for (const RecordedBox& now : drawn) {
                if (!wasAsked(now.key)) {
                    const PixelBox margined = withMargin(now.box, screen);
                    const bool same = std::any_of(m_liveAreas.begin(), m_liveAreas.end(),
                        [&](const RecordedBox& live) { return live.key == now.key && live.box == margined; });
                    if (same) {
                        continue;
                    }
                }
                bool held = false;
                for (const PixelBox& area : m_lastRedrawn) {
                    held = held || area.contains(now.box);
                }
                if (!held) {
                    beyond.push_back(now.box);
                }
            }
            for (const PixelBox& area : mergePixelBoxes(beyond)) {
                redraw(area, bounds, clearColor, drawTree);
                g_glRenderer.takeRecordedBounds();
            }
        }
    }
    if (whole) {
        m_lastRedrawn.clear();
        redraw(PixelBox {}, bounds, clearColor, drawTree);
        drawn = g_glRenderer.takeRecordedBounds();
    }
    m_lastWhole = whole;
    const PixelBox screen { 0, 0, width, height };
    m_liveAreas.clear();
    for (const RecordedBox& now : drawn) {
        m_liveAreas.push_back(RecordedBox { now.key, withMargin(now.box, screen) });
    }
    m_history.push_front(m_lastRedrawn);
    if (m_history.size() > kKeptFrames) {
        m_history.pop_back();
    }
    GLRenderDest::setScissor(PixelBox {});
    GLRenderDest::setRecorded(false);
}

} // namespace zo::vekit
