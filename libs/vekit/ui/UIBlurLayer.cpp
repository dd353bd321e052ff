/*
 * Blurs the screen's snapshot behind the item in two passes and covers the result with a white
 * veil. Each draw first checks that the shared snapshot is still usable and attaches to it if
 * needed, then renders into the item's cache and from there to the screen. Nothing is drawn until
 * a snapshot texture is valid.
 */
#include "vekit/ui/UIBlurLayer.h"

#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/UIItemCache.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UIBlurLayer> s_registrar("uiblurlayer");

} // namespace

UIBlurLayer::UIBlurLayer()
{
    setCacheEnabled(true);
}

void UIBlurLayer::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>)
{
    m_opacity = item.opacity;
    m_blur = 1.0f;
}

void UIBlurLayer::attachSnapshot()
{
    if (m_attached) {
        return;
    }
    UIItemCache* snapshot = nullptr;
    getRootSnapshotCache(snapshot);
    // Without a valid snapshot texture the layer stays detached, and draw tries again the next
    // time. The snapshot is retained once per attachment, since the flag ends later calls early.
    if (snapshot->texture() && snapshot->texture()->isValid()) {
        setTexture(snapshot->texture(), false);
        retainRootSnapshot();
        m_attached = true;
    }
}

void UIBlurLayer::draw(const UIRect& clip)
{
    if (UIItemCache::s_snapshotRenders >= 6) {
        m_attached = false;
        releaseRootSnapshot();
    }
    if (!m_texture || !m_texture->isValid()) {
        m_attached = false;
    }
    invalidateCache();
    attachSnapshot();
    if (!m_attached) {
        return;
    }
    // An attached layer resets the shared counter on every draw, which keeps it from reaching the
    // limit tested above.
    UIItemCache::s_snapshotRenders = 0;
    if (!m_renderCache) {
        return;
    }
    const UIRect root = getRootRect();
    const UIPoint rootCentre(root.origin.x + root.size.width / 2, root.origin.y + root.size.height / 2);
    const UIPoint centre = getCenter();
    // For a root 300 wide and an item 50 wide, kx is 300 / 50 / 3 = 2. The snapshot is drawn 600
    // wide, so the item's 50 points cover 100, a third of the cache.
    const float kx = root.size.width / getWidth() / 3;
    const float ky = root.size.height / getHeight() / 3;
    const UIColor tint = getColor();

    // The snapshot, scaled so that the part behind the item fills a third
    // of the cache, blurred across, then drawn back three times as large and
    // blurred down.
    m_renderCache->beginRender(root);
    if (m_texture->isValid()) {
        invalidate();
        // The shift brings the item's centre to the middle of the cache. With root centre 150,
        // item centre 200 and kx 2, the snapshot's centre goes to 150 - 2 * 50 = 50, and the
        // item's centre lands at 50 + 2 * 50 = 150.
        m_texture->draw(
            UIPoint(rootCentre.x - kx * (centre.x - rootCentre.x), rootCentre.y - ky * (centre.y - rootCentre.y)),
            Size<float>(kx * root.size.width, ky * root.size.height), root, true, matrixEntry(0), getAlpha(),
            getRotation(), 3 / root.size.width, tint.red, tint.green, tint.blue, tint.alpha);
    }
    m_renderCache->endRender();

    const UIRect visible = intersectRects(clip, UIRect(getOrigin(), getSize()));
    if (m_renderCache->texture()) {
        invalidate();
        // The item's part fills the middle third of the cache, so drawing the cache at three times
        // the item's size, centred on the item, restores its scale. The clip cuts off the outer
        // two thirds.
        m_renderCache->texture()->draw(centre, Size<float>(3 * getWidth(), 3 * getHeight()), visible, true,
            matrixEntry(0), getAlpha(), getRotation(), -3 * ky / root.size.height, tint.red, tint.green, tint.blue,
            tint.alpha);
    }
    g_glRenderer.fillRect(visible.origin, visible.size.width, visible.size.height, 1, 1, 1, m_opacity, 0, 0, 0, 0, 0);
}

} // namespace zo::vekit
