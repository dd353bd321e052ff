#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "vekit/base/Size.h"
#include "vekit/base/UIPoint.h"
#include "vekit/base/UIRect.h"
#include "vekit/ui/GLQuad.h"

namespace zo::vekit {

// Where a texture draw keeps the corners it computed for an item: a dirty
// flag and 16 floats: the projection rectangle (left, right, bottom, top)
// the corners were computed for, the four corners' clip-space x, y, then the
// drawn rectangle (centre x, centre y, width, height in UI units) after
// clipping. The corners are reused only while all of these still match, so
// an image whose clip changed is not drawn into the old quad. Built from an
// item's transform-cache entry or any record with `dirty` and `matrix[16]`.
struct GLCornerCache {
    static constexpr int kFloats = 16;

    bool& dirty;
    float* values;

    GLCornerCache(bool& d, float (&v)[kFloats])
        : dirty(d)
        , values(v)
    {
    }
    template <typename Entry>
    requires requires(Entry& e) { e.matrix[kFloats - 1]; }
    GLCornerCache(Entry& entry)
        : dirty(entry.dirty)
        , values(entry.matrix)
    {
        static_assert(sizeof(entry.matrix) == kFloats * sizeof(float));
    }
};

// An OpenGL ES texture as the toolkit draws it: power-of-two storage with
// the used area's texture coordinates, the image's pixel density, the
// filter in force, and a queue of quads for batched drawing.
//
// Pixels given to upload are premultiplied RGBA, 8 bits a channel, rows top
// to bottom, exactly W x H pixels for the powers of two W and H of the
// content size, the content at the top left. Main thread only.
class GLTexture {
public:
    GLTexture();
    virtual ~GLTexture();
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;

    // A null pixel pointer copies the power-of-two area at the origin of the
    // bound framebuffer instead.
    void upload(const void* pixels, int contentWidth, int contentHeight);
    // Storage of exactly width x height pixels, all of them content (ES 2
    // takes any size with clamp-to-edge wrapping and no mipmaps, which is how
    // every texture here is bound): a large picture shown once need not be
    // padded to powers of two first.
    void uploadExact(const void* pixels, int width, int height);
    void setContentSize(int contentWidth, int contentHeight);
    // New storage of exactly width x height for a render target (Part of the
    // render-target set-up; the size is not recorded).
    void allocateRenderTarget(int width, int height);
    void attachToFramebuffer();
    void release();

    // Draws the texture as a quad centred on the point, in UI units, clipped
    // to clip unless rotated.
    virtual void draw(const UIPoint& centre, const Size<float>& size, const UIRect& clip, bool linearFilter,
        GLCornerCache cache, float alpha, float angle, float blur, float r, float g, float b, float a);
    // The same, but the quad joins the queue instead of being drawn.
    virtual void queueDraw(const UIPoint& centre, const Size<float>& size, const UIRect& clip, bool linearFilter,
        GLCornerCache cache, float alpha, float angle, float blur, float r, float g, float b, float a);
    // Draws a copy of the queue in one batch; the queue is kept.
    void drawQueued();
    void clearQueue() { m_queuedQuads.clear(); }
    const std::vector<GLQuad>& queuedQuads() const { return m_queuedQuads; }

    void setScale(float scale) { m_scale = scale; }
    float scale() const { return m_scale; }

    int width() const { return m_width; }
    int height() const { return m_height; }
    const float* texCoords() const { return m_texCoords; }
    float maxS() const { return m_maxS; }
    float maxT() const { return m_maxT; }
    bool isLinearFilter() const { return m_linearFilter; }
    bool isValid() const { return m_valid; }
    GLuint name() const { return m_name; }
    // Content size in pixels: storage size times the used fraction.
    Size<float> contentSize() const { return Size<float>(m_width * m_maxS, m_height * m_maxT); }

    int32_t useCount() const { return m_useCount; }
    void setUseCount(int32_t count) { m_useCount = count; }

private:
    bool makeQuad(const UIPoint& centre, const Size<float>& size, const UIRect& clip, bool linearFilter,
        GLCornerCache cache, float alpha, float angle, float blur, float r, float g, float b, float a, GLQuad& quad);
    void computeCorners(const UIPoint& centre, const Size<float>& size, GLCornerCache cache, float angle);
    void resetStorage();
    // Binds the texture with clamp-to-edge wrapping and nearest filtering.
    void bindClampedNearest();
    void setFilter(bool linear);

protected:
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_texCoords[8] = { 0, 1, 1, 1, 0, 0, 1, 0 };
    float m_maxS = 1;
    float m_maxT = 1;
    float m_scale = 1;
    bool m_linearFilter = false;
    int32_t m_useCount = 0;
    std::vector<GLQuad> m_queuedQuads;
    bool m_valid = false;
    GLuint m_name = 0;
    // What the uploaded texels hold: the renderer leaves out work that an
    // opaque quad would overdraw.
    TexelFill m_fill;
};

} // namespace zo::vekit
