/*
 * Draws one image as nine parts so that its corners keep their size while edges and middle
 * stretch. Each part draws the whole image at its own scale, clipped to the part's rectangle.
 * layoutContents prepares centres, sizes and rectangles, reloadTexture repeats that once the
 * image's size is known, and draw queues the parts. They share one order: 0 to 3 corners, 4 and 5
 * left and right edges, 6 and 7 the edges across, 8 the middle.
 */
#include "vekit/ui/UIStretchImage.h"

#include <algorithm>

#include "vekit/ui/GLTexture.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UIStretchImage> s_registrar("uistretchimage");

} // namespace

void UIStretchImage::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders)
{
    UIImage::configure(item, folders);
    if (item.hEndCap > 0 && item.vEndCap > 0) {
        m_endCaps = Size<float>(item.hEndCap, item.vEndCap);
        layoutContents();
    }
}

void UIStretchImage::setEndCaps(float horizontal, float vertical)
{
    m_endCaps = Size<float>(horizontal, vertical);
    layoutContents();
}

void UIStretchImage::reloadTexture()
{
    // Sampled before the base call, so the test below refers to the state on entry.
    const bool wasPending = m_reloadPending;
    UIImage::reloadTexture();
    if (wasPending && m_texture) {
        resize(9);
        const Size<float> content = m_texture->contentSize();
        // A scale of 0 counts as 1. Content 60 wide at scale 2 gives a natural width of 30 points.
        const float density = m_texture->scale() == 0 ? 1.0f : m_texture->scale();
        m_naturalSize = Size<float>(content.width / density, content.height / density);
        layoutContents();
    }
}

void UIStretchImage::layoutContents()
{
    const Size<float> size = getSize();
    const UIPoint origin = getOrigin();
    // Before its image is loaded the item draws nothing a cache could hold.
    if (size != m_lastSize && m_naturalSize != Size<float>(0, 0)) {
        invalidateCache();
    }
    if (size != m_lastSize || origin != m_lastOrigin) {
        invalidate();
    }
    // Until the natural size is known the old values stay, so the layout after loading still
    // compares against them.
    if (m_naturalSize != Size<float>(0, 0)) {
        m_lastSize = size;
        m_lastOrigin = origin;
    }
    const float ox = origin.x, oy = origin.y, W = size.width, H = size.height;
    const float cw = m_endCaps.width, ch = m_endCaps.height;
    const float nw = m_naturalSize.width, nh = m_naturalSize.height;
    // Scales the image's band between the caps to the item's. With an image 30 wide, caps of 10
    // and an item 100 wide, sx is 80 / 10 = 8. The lower bound of 1 prevents division by zero when
    // the caps cover the whole image.
    const float sx = (W - 2 * cw) / std::max(nw - 2 * cw, 1.0f);
    const float sy = (H - 2 * ch) / std::max(nh - 2 * ch, 1.0f);
    m_verticalEdgeSize = Size<float>(nw, sy * nh);
    m_horizontalEdgeSize = Size<float>(sx * nw, nh);
    m_middleSize = Size<float>(sx * nw, sy * nh);
    const UIPoint centers[8] = {
        { ox + nw / 2, oy + nh / 2 },
        { ox + W - nw / 2, oy + H - nh / 2 },
        { ox + nw / 2, oy + H - nh / 2 },
        { ox + W - nw / 2, oy + nh / 2 },
        { ox + nw / 2, oy + H / 2 },
        { ox + W - nw / 2, oy + H / 2 },
        { ox + W / 2, oy + H - nh / 2 },
        { ox + W / 2, oy + nh / 2 },
    };
    std::copy(centers, centers + 8, m_partCenters);
    const UIRect rects[9] = {
        { ox, oy, cw, ch },
        { ox + W - cw, oy + H - ch, cw, ch },
        { ox, oy + H - ch, cw, ch },
        { ox + W - cw, oy, cw, ch },
        { ox, oy + ch, cw, H - 2 * ch },
        { ox + W - cw, oy + ch, cw, H - 2 * ch },
        { ox + cw, oy + H - ch, W - 2 * cw, ch },
        { ox + cw, oy, W - 2 * cw, ch },
        { ox + cw, oy + ch, W - 2 * cw, H - 2 * ch },
    };
    std::copy(rects, rects + 9, m_partRects);
}

UIPoint UIStretchImage::partCenter(int part) const
{
    // Eight centres are stored; the middle part shares the item's own centre.
    return part < 8 ? m_partCenters[part] : getCenter();
}

Size<float> UIStretchImage::partSize(int part) const
{
    if (part < 4) {
        return m_naturalSize;
    }
    if (part < 6) {
        return m_verticalEdgeSize;
    }
    if (part < 8) {
        return m_horizontalEdgeSize;
    }
    return m_middleSize;
}

void UIStretchImage::draw(const UIRect& clip)
{
    setLastDrawnFrame(UIFrameCounter::value());
    reloadTexture();
    const UIRect& own = getClipRect();
    // Only a clip with both sides zero counts as unset. A UISlider fill clipped to zero length
    // therefore stays clipped instead of showing whole.
    const bool hasOwnClip = own.size.width != 0 || own.size.height != 0;
    const UIRect visible = intersectRects(clip, hasOwnClip ? own : UIRect(getOrigin(), getSize()));
    if ((visible.size.width <= 0 && visible.size.height <= 0) || !m_texture) {
        return;
    }
    // Every part uses its own matrix entry, 0 to 8.
    if (matrixCount() < 9) {
        resize(9);
    }
    const UIColor tint = getColor();
    m_texture->clearQueue();
    for (int part = 0; part < 9; ++part) {
        m_texture->queueDraw(partCenter(part), partSize(part), intersectRects(m_partRects[part], visible), true,
            matrixEntry(static_cast<size_t>(part)), getAlpha(), 0, 0, tint.red, tint.green, tint.blue, tint.alpha);
    }
    m_texture->drawQueued();
}

} // namespace zo::vekit
