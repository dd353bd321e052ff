/*
 * Lets an item draw its children once into a texture and show that texture in later frames, and
 * lets a root keep a snapshot of its tree. UIItem::drawThroughCaches is the entry: it re-renders a
 * dirty render cache between beginRender and endRender and draws its texture, or else redraws an
 * enabled snapshot, and returns false when neither cache is enabled. Changes reach the render
 * caches through invalidateCache, which walks from the item up to its root. The retain count and
 * the shared s_snapshotRenders counter decide how long a snapshot stays on.
 */
#include "vekit/ui/UIItemCache.h"

#include <algorithm>
#include <cmath>

#include "vekit/base/ScreenMapper.h"
#include "vekit/ui/GLQuad.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/TextRenderBudget.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {

namespace {

// Points per pixel: 1 / screen scale, 1 when the scale is 0.
float pointsPerPixel()
{
    const float scale = ScreenMapper::currentScaleFactor();
    return scale == 0.0f ? 1.0f : 1.0f / scale;
}

// Rounds c to the nearest multiple of s: 10.3 with s = 0.5 is 20.6 steps, so it becomes 10.5.
float snap(float c, float s)
{
    return s * std::round(c / s);
}

} // namespace

UIItemCache::UIItemCache() = default;

UIItemCache::~UIItemCache()
{
    releaseTexture();
}

void UIItemCache::releaseTexture()
{
    if (m_texture) {
        // The explicit release matters because texture() hands out the shared pointer: dropping
        // this reference alone need not destroy the object.
        m_texture->release();
        m_texture.reset();
    }
    m_renderTarget.releaseFramebuffer();
    m_pixelWidth = 0;
    m_pixelHeight = 0;
}

void UIItemCache::beginRender(const UIRect& rect, bool rowsFromBottom)
{
    const float s = pointsPerPixel();
    // The edges are snapped, not the size, so the texture covers the pixels between them. At scale
    // 2, a left edge of 0.2 and a width of 10.1 snap to 0 and 10.5, which gives 21 pixels.
    const float left = snap(rect.origin.x, s);
    const float bottom = snap(rect.origin.y, s);
    const float right = snap(rect.origin.x + rect.size.width, s);
    const float top = snap(rect.origin.y + rect.size.height, s);
    const int32_t width = static_cast<int32_t>(std::lround((right - left) / s));
    const int32_t height = static_cast<int32_t>(std::lround((top - bottom) / s));
    if (m_texture && (width != m_pixelWidth || height != m_pixelHeight)) {
        releaseTexture();
    }
    // Set after the release above, which zeroes both sizes.
    m_pixelWidth = width;
    m_pixelHeight = height;
    if (!m_texture) {
        m_texture = std::make_shared<GLTexture>();
    }
    if (m_texture->isValid()) {
        m_renderTarget.pushTarget();
    } else {
        m_renderTarget.initTextureTarget(width, height, m_texture);
    }
    m_rowsFromBottom = rowsFromBottom;
    m_renderTarget.setOrtho(UIRect(left, bottom, right - left, top - bottom), !rowsFromBottom);
    GLRenderDest::bindTarget();
    m_renderTarget.clear();
}

void UIItemCache::endRender()
{
    GLRenderDest::popTarget();
    m_dirty = false;
}

void UIItemCache::drawCached(const UIPoint& centre, const Size<float>&, float alpha, const UIRect& clip)
{
    if (!m_texture) {
        return;
    }
    const float s = pointsPerPixel();
    const float w = m_pixelWidth * s;
    const float h = m_pixelHeight * s;
    // Snaps the corner rather than the centre, since an odd pixel width puts the centre between
    // pixels. With s = 0.5, w = 10.5 and centre.x = 15.3, the corner 10.05 becomes 10 and x is
    // 15.25.
    const float x = snap(centre.x - w / 2, s) + w / 2;
    const float y = snap(centre.y - h / 2, s) + h / 2;
    if (x != m_lastDrawn[0] || y != m_lastDrawn[1] || w != m_lastDrawn[2] || h != m_lastDrawn[3]) {
        m_lastDrawn[0] = x;
        m_lastDrawn[1] = y;
        m_lastDrawn[2] = w;
        m_lastDrawn[3] = h;
        // The base class is named because UIItemCache::invalidate hides its namesake: the
        // unqualified call would release the texture that makeQuad is about to use.
        UIItemModelMatrixCache::invalidate();
    }
    GLQuad quad;
    if (makeQuad(UIPoint(x, y), Size<float>(w, h), alpha, clip, quad)) {
        g_glRenderer.drawTexturedQuad(quad);
    }
}

// Uses the origin as given, without the snapping drawCached does, and always at full alpha.
bool UIItemCache::quadAt(const UIPoint& origin, const UIRect& clip, GLQuad& quad)
{
    if (!m_texture) {
        return false;
    }
    const float s = pointsPerPixel();
    const Size<float> size(static_cast<float>(m_pixelWidth) * s, static_cast<float>(m_pixelHeight) * s);
    return makeQuad(UIPoint(origin.x + size.width / 2, origin.y + size.height / 2), size, 1.0f, clip, quad);
}

// Borrows the texture's draw queue to have the quad computed, then empties it so that nothing
// stays queued. Callers must have checked m_texture first.
bool UIItemCache::makeQuad(
    const UIPoint& centre, const Size<float>& size, float alpha, const UIRect& clip, GLQuad& quad)
{
    m_texture->clearQueue();
    m_texture->queueDraw(centre, size, clip, false, matrixEntry(0), alpha, 0, 0, 0, 0, 0, 0);
    const bool made = !m_texture->queuedQuads().empty();
    if (made) {
        quad = m_texture->queuedQuads().front();
        if (m_rowsFromBottom) {
            for (int corner = 0; corner < 4; ++corner) {
                // Mirrors t within the used part of the texture: with maxT() = 0.75, 0 becomes
                // 0.75 and 0.75 becomes 0.
                quad.texCoords[corner * 2 + 1] = m_texture->maxT() - quad.texCoords[corner * 2 + 1];
            }
        }
    }
    m_texture->clearQueue();
    return made;
}

void UIItemCache::invalidate()
{
    releaseTexture();
    m_dirty = true;
}

// --- The render-cache operations of UIItem ---

void UIItem::setCacheEnabled(const bool& on)
{
    if (on) {
        if (m_renderCache) {
            m_renderCache->setEnabled(true);
            invalidateCache();
        } else {
            m_renderCache = std::make_shared<UIItemCache>();
        }
    } else if (m_renderCache) {
        // Turning the cache off keeps its texture; turning it on again marks it dirty, so the kept
        // picture is not taken as current.
        m_renderCache->setEnabled(false);
    }
}

void UIItem::invalidateCache()
{
    UIDisplayDemand::requestFor(*this);
    // An ancestor's texture contains this item too, so its cache must be rendered again as well.
    for (UIItem* item = this; item != nullptr; item = item->getParent()) {
        if (item->m_renderCache) {
            item->m_renderCache->setDirty(true);
        }
    }
}

bool UIItem::isCacheEnabled() const
{
    return m_renderCache && m_renderCache->isEnabled();
}

void UIItem::invalidateCaches()
{
    if (m_renderCache) {
        m_renderCache->invalidate();
    }
    if (m_snapshotCache) {
        m_snapshotCache->invalidate();
    }
}

void UIItem::renderToCache()
{
    Size<float> size(getWidth(), getHeight());
    const UIPoint centre = getCenter();
    UIPoint origin(centre.x - size.width / 2, centre.y - size.height / 2);
    // During a position or alpha animation the children get the unsnapped area; beginRender still
    // snaps the edges of the texture itself.
    if (!isPositionAnimating() && !isAlphaAnimating()) {
        const UIPoint snappedSize = snapToPixels(UIPoint(size.width, size.height));
        size = Size<float>(snappedSize.x, snappedSize.y);
        origin = snapToPixels(origin);
    }
    if (size.width <= 0 || size.height <= 0) {
        return;
    }
    if (!m_renderCache) {
        m_renderCache = std::make_shared<UIItemCache>();
    }
    const UIRect area(origin, size);
    const int waitingBefore = TextRenderBudget::waiting();
    m_renderCache->beginRender(area);
    drawChildren(area);
    m_renderCache->endRender();
    // A text that waits its turn is missing from the picture: it is made
    // again in the frame the text's turn comes.
    if (TextRenderBudget::waiting() != waitingBefore) {
        // Must come after endRender, which clears the dirty flag.
        m_renderCache->setDirty(true);
    }
}

bool UIItem::getRootSnapshotCache(UIItemCache*& out)
{
    UIItem* root = getRoot();
    if (!root->m_snapshotCache) {
        root->m_snapshotCache = std::make_shared<UIItemCache>();
    }
    out = root->m_snapshotCache.get();
    return true;
}

void UIItem::retainRootSnapshot()
{
    UIItem* root = getRoot();
    // Only the first holder switches the snapshot on; later ones just raise the count.
    if (root->m_snapshotRetainCount <= 0) {
        if (!root->m_snapshotCache) {
            root->m_snapshotCache = std::make_shared<UIItemCache>();
        }
        root->m_snapshotCache->setEnabled(true);
        root->m_snapshotRetainCount = 0;
    }
    ++root->m_snapshotRetainCount;
}

void UIItem::releaseRootSnapshot()
{
    UIItem* root = getRoot();
    const int32_t before = root->m_snapshotRetainCount--;
    // The last release switches the snapshot off. drawThroughCaches may already have zeroed the
    // count, so a release at 0 reaches -1 here and is put back to 0.
    if (before <= 1) {
        if (root->m_snapshotCache) {
            root->m_snapshotCache->setEnabled(false);
        }
        root->m_snapshotRetainCount = 0;
    }
}

UIRect UIItem::getRootRect()
{
    UIItem* root = getRoot();
    return UIRect(root->getOrigin(), root->getSize());
}

bool UIItem::mayShowInside(const UIRect& clip) const
{
    // The cached texture is drawn over the item's frame snapped to pixels,
    // cut to the clip: a margin of two pixels holds what snapping moves.
    const float margin = 2.0f * pointsPerPixel();
    const UIPoint origin = getOrigin();
    const float left = std::max(origin.x - margin, clip.origin.x);
    const float bottom = std::max(origin.y - margin, clip.origin.y);
    const float right = std::min(origin.x + getWidth() + margin, clip.origin.x + clip.size.width);
    const float top = std::min(origin.y + getHeight() + margin, clip.origin.y + clip.size.height);
    // Strict comparisons: an item that only touches the clip's edge, even with the margin, does
    // not show.
    return right > left && top > bottom;
}

bool UIItem::drawThroughCaches(const UIRect& clip)
{
    if (m_renderCache && m_renderCache->isEnabled()) {
        if (m_renderCache->isDirty()) {
            if (!mayShowInside(clip)) {
                // Its texture would be drawn nowhere: it is made, or made
                // again, in the first frame that shows any of it.
                return true;
            }
            renderToCache();
        }
        m_renderCache->drawCached(getCenter(), getSize(), getAlpha(), clip);
        return true;
    }
    if (m_snapshotCache && m_snapshotCache->isEnabled()) {
        ++UIItemCache::s_snapshotRenders;
        m_snapshotCache->beginRender(clip);
        drawChildren(clip);
        m_snapshotCache->endRender();
        m_snapshotCache->drawCached(getCenter(), getSize(), getAlpha(), clip);
        // The sixth render is still drawn before the snapshot goes off. The count must drop to 0
        // with it, because retainRootSnapshot enables the snapshot only from a count of 0 or less.
        if (UIItemCache::s_snapshotRenders >= 6) {
            m_snapshotCache->setEnabled(false);
            m_snapshotRetainCount = 0;
        }
        return true;
    }
    return false;
}

} // namespace zo::vekit
