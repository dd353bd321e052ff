#pragma once

#include <cstdint>
#include <memory>

#include "vekit/base/Size.h"
#include "vekit/base/UIPoint.h"
#include "vekit/base/UIRect.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/UIItemModelMatrixCache.h"

namespace zo::vekit {

class GLTexture;
struct GLQuad;

// An item's subtree rendered once into a texture and drawn from it every
// frame until something below calls invalidateCache(); on a root, the same
// record keeps the snapshot of the whole screen that blur layers read.
// Sizes are snapped to whole pixels so one texel maps to one pixel.
// Main thread only.
class UIItemCache : public UIItemModelMatrixCache {
public:
    UIItemCache();
    ~UIItemCache() override;

    // Starts rendering the rectangle (points) into the texture: storage is
    // made or re-made at its pixel size, the target pushed, bound and cleared.
    // Rows run from the rectangle's top unless rowsFromBottom (the screen's
    // order: drawing then rasterises as it would on the screen).
    void beginRender(const UIRect& rect, bool rowsFromBottom = false);
    // The colour beginRender clears to (transparent unless set).
    void setClearColor(const UIColor& color) { m_renderTarget.setClearColor(color); }
    // Pops the target (the previous one is bound again) and clears dirty.
    void endRender();
    // Draws the texture at its own size centred on the point; size is unused.
    void drawCached(const UIPoint& centre, const Size<float>& size, float alpha, const UIRect& clip);
    // The quad that would show the texture at its own size from the point
    // (its corner nearest the origin), cut to clip, for a caller that draws
    // it its own way; false when there is none. It and drawCached show the
    // rows the right way up, whichever way beginRender laid them.
    bool quadAt(const UIPoint& origin, const UIRect& clip, GLQuad& quad);
    // Releases texture and framebuffer; the cache becomes dirty.
    void invalidate();

    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    int32_t pixelWidth() const { return m_pixelWidth; }
    int32_t pixelHeight() const { return m_pixelHeight; }
    const std::shared_ptr<GLTexture>& texture() const { return m_texture; }

    // Snapshot renders since a blur layer last drew; the snapshot turns off at 6.
    static inline int32_t s_snapshotRenders = 0;

private:
    void releaseTexture();
    // The quad of the texture centred on the point, its rows upright.
    bool makeQuad(const UIPoint& centre, const Size<float>& size, float alpha, const UIRect& clip, GLQuad& quad);

    bool m_dirty = true;
    bool m_enabled = true;
    int32_t m_pixelWidth = 0;
    int32_t m_pixelHeight = 0;
    bool m_rowsFromBottom = false;
    std::shared_ptr<GLTexture> m_texture;
    GLRenderDest m_renderTarget;
    float m_lastDrawn[4] = {}; // centre x, centre y, width, height
};

} // namespace zo::vekit
