/*
 * Owns one GL texture and turns requests to draw it into quads for the shared renderer. Uploads
 * fill the storage and record its size, the fraction used by content and what the texels hold.
 * Both draw and queueDraw go through makeQuad, which clips, maps the corners to clip space through
 * the caller's cache and brings the filter up to date; the quad is then drawn at once or kept for
 * drawQueued. Binding goes through g_glRenderer, whose record of the bound texture would otherwise
 * no longer match GL. A render target takes two steps instead, allocateRenderTarget and then
 * attachToFramebuffer, and cannot be drawn before the second.
 */
#include "vekit/ui/GLTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLDefaultTexCoords.h"
#include "vekit/ui/GLRenderer.h"

namespace zo::vekit {

GLTexture::GLTexture() = default;

GLTexture::~GLTexture()
{
    if (m_name != 0) {
        VEKIT_GL(glDeleteTextures(1, &m_name));
    }
    m_name = 0;
    m_valid = false;
}

// Returns to the state before any upload, except for the texture coordinates, which the upload
// methods set again through setContentSize.
void GLTexture::resetStorage()
{
    m_fill = TexelFill {};
    if (m_name != 0) {
        VEKIT_GL(glDeleteTextures(1, &m_name));
    }
    m_name = 0;
    m_valid = false;
    m_width = 0;
    m_height = 0;
    m_linearFilter = false;
}

// Filtering without mipmaps and clamped wrapping are what ES 2 demands of a texture whose size is
// not a power of two; the default minifying filter would need mipmaps. m_linearFilter must follow
// the GL parameter, because makeQuad changes the filter only when the two differ.
void GLTexture::bindClampedNearest()
{
    g_glRenderer.bindTexture(m_name);
    VEKIT_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
    VEKIT_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
    VEKIT_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
    VEKIT_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
    m_linearFilter = false;
}

void GLTexture::upload(const void* pixels, int contentWidth, int contentHeight)
{
    const int storageWidth = nextPowerOfTwo(contentWidth);
    const int storageHeight = nextPowerOfTwo(contentHeight);
    // Storage is reused only at the same rounded size: going from 200 x 30 to 250 x 20 keeps the
    // 256 x 32 texture, while 300 x 30 needs a new one of 512 x 32.
    if (m_valid && (m_width != storageWidth || m_height != storageHeight)) {
        resetStorage();
    }
    // Reading the error clears it, so that a fault left by earlier GL calls is not blamed on this
    // upload.
    VEKIT_GL(glGetError());
    if (!m_valid) {
        resetStorage();
        VEKIT_GL(glGenTextures(1, &m_name));
    }
    bindClampedNearest();
    VEKIT_GL(glGetError());
    VEKIT_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 4));
    // Forgotten before the texels change, so a failed upload does not leave the renderer relying
    // on the old contents.
    m_fill = TexelFill {};
    if (pixels == nullptr) {
        // Copied from the bound target: a clear put off must be in it.
        g_glRenderer.settleClear();
    }
    if (!m_valid) {
        if (pixels != nullptr) {
            VEKIT_GL(glTexImage2D(
                GL_TEXTURE_2D, 0, GL_RGBA, storageWidth, storageHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels));
        } else {
            VEKIT_GL(glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, storageWidth, storageHeight, 0));
        }
    } else if (pixels != nullptr) {
        VEKIT_GL(
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, storageWidth, storageHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels));
    } else {
        VEKIT_GL(glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, storageWidth, storageHeight));
    }
    // On failure a new texture stays invalid, and the next upload deletes its name and starts
    // over. A failed update of existing storage leaves the texture valid at its former size.
    if (const GLenum error = VEKIT_GL(glGetError()); error == GL_NO_ERROR) {
        m_valid = true;
        m_width = storageWidth;
        m_height = storageHeight;
        // Only pixels of exactly the storage's size are known to be all of it.
        m_fill = contentWidth == storageWidth && contentHeight == storageHeight
            ? texelFillOf(pixels, storageWidth, storageHeight)
            : TexelFill {};
    } else {
        zo::logger::Logger::instance().logf(
            "GLTexture: a texture of %d x %d pixels could not be made (GL error 0x%x)\n", storageWidth, storageHeight,
            static_cast<unsigned>(error));
    }
    // Must follow the size update above, since the used fraction is taken from m_width and
    // m_height.
    setContentSize(contentWidth, contentHeight);
}

void GLTexture::uploadExact(const void* pixels, int width, int height)
{
    // The storage is made anew each time, even at an unchanged size.
    resetStorage();
    VEKIT_GL(glGetError());
    VEKIT_GL(glGenTextures(1, &m_name));
    bindClampedNearest();
    VEKIT_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 4));
    VEKIT_GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels));
    if (const GLenum error = VEKIT_GL(glGetError()); error == GL_NO_ERROR) {
        m_valid = true;
        m_width = width;
        m_height = height;
        m_fill = texelFillOf(pixels, width, height);
    } else {
        zo::logger::Logger::instance().logf(
            "GLTexture: a texture of %d x %d pixels could not be made (GL error 0x%x)\n", width, height,
            static_cast<unsigned>(error));
    }
    setContentSize(width, height);
}

void GLTexture::setContentSize(int contentWidth, int contentHeight)
{
    // Storage of size zero, as after a failed first upload, takes the default coordinates and
    // avoids a division by zero.
    if (m_width > 0 && m_height > 0 && (contentWidth != m_width || contentHeight != m_height)) {
        // Content of 200 x 30 in storage of 256 x 32 gives s = 0.78125 and t = 0.9375. The corner
        // order is that of computeCorners, lower y first, and those corners take t because the
        // image's last row lies there.
        const float s = static_cast<float>(contentWidth) / static_cast<float>(m_width);
        const float t = static_cast<float>(contentHeight) / static_cast<float>(m_height);
        const float coords[8] = { 0, t, s, t, 0, 0, s, 0 };
        std::memcpy(m_texCoords, coords, sizeof(coords));
        m_maxS = s;
        m_maxT = t;
    } else {
        std::memcpy(m_texCoords, kDefaultTexCoords, sizeof(kDefaultTexCoords));
        m_maxS = 1;
        m_maxT = 1;
    }
}

void GLTexture::allocateRenderTarget(int width, int height)
{
    resetStorage();
    VEKIT_GL(glGenTextures(1, &m_name));
    bindClampedNearest();
    // The null pointer reserves storage with undefined contents. The texture stays invalid, and
    // width and height stay 0.
    VEKIT_GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr));
    // Negative sizes count as 0; cast directly to unsigned they would become huge.
    GLCallCounter::targetTexels
        += static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
}

// Needs the target framebuffer bound and the storage already allocated. The texture is then
// unbound, as sampling a texture while drawing into it is undefined in GL.
void GLTexture::attachToFramebuffer()
{
    VEKIT_GL(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_name, 0));
    g_glRenderer.bindTexture(0);
    m_valid = true;
}

void GLTexture::release()
{
    resetStorage();
}

// The filter belongs to the GL texture, not to a quad, so it also applies to quads of this texture
// that are queued but not yet drawn. The texture is left bound.
void GLTexture::setFilter(bool linear)
{
    g_glRenderer.bindTexture(m_name);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    VEKIT_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter));
    VEKIT_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter));
    m_linearFilter = linear;
}

// The cache is passed by value but refers to the caller's flag and floats, so results written here
// last until the next draw. The angle is not among the compared values: whoever changes it must
// set dirty, or the corners of the old angle are reused.
void GLTexture::computeCorners(const UIPoint& centre, const Size<float>& size, GLCornerCache cache, float angle)
{
    const float* projection = g_glRenderer.projectionRect();
    const float drawn[4] = { centre.x, centre.y, size.width, size.height };
    if (!cache.dirty && std::memcmp(cache.values, projection, 4 * sizeof(float)) == 0
        && std::memcmp(cache.values + 12, drawn, sizeof(drawn)) == 0) {
        return;
    }
    // Projection x translation x rotation x scale, applied to the unit square.
    const float* m = g_glRenderer.projectionMatrix();
    const float c = angle != 0 ? std::cos(angle) : 1.0f;
    const float s = angle != 0 ? std::sin(angle) : 0.0f;
    // The corner order (low x low y, high x low y, low x high y, high x high y) must match that of
    // the texture coordinates.
    const float unit[8] = { -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f };
    for (int i = 0; i < 4; ++i) {
        const float lx = unit[i * 2] * size.width;
        const float ly = unit[i * 2 + 1] * size.height;
        // At a quarter turn (c = 0, s = 1) the first corner of a 100 x 20 quad, (-50, -10) from
        // the centre, lands at (+10, -50).
        const float wx = centre.x + c * lx - s * ly;
        const float wy = centre.y + s * lx + c * ly;
        // The matrix is column-major, so x takes elements 0, 4 and 12, and y takes 1, 5 and 13; z
        // is taken as 0.
        cache.values[4 + i * 2] = m[0] * wx + m[4] * wy + m[12];
        cache.values[4 + i * 2 + 1] = m[1] * wx + m[5] * wy + m[13];
    }
    std::memcpy(cache.values, projection, 4 * sizeof(float));
    std::memcpy(cache.values + 12, drawn, sizeof(drawn));
    cache.dirty = false;
}

// Returns false, leaving quad untouched, when the texture is invalid or an upright quad lies
// wholly outside the clip.
bool GLTexture::makeQuad(const UIPoint& centre, const Size<float>& size, const UIRect& clip, bool linearFilter,
    GLCornerCache cache, float alpha, float angle, float blur, float r, float g, float b, float a, GLQuad& quad)
{
    if (!m_valid) {
        return false;
    }
    UIPoint drawCentre = centre;
    Size<float> drawSize = size;
    float coords[8];
    std::memcpy(coords, m_texCoords, sizeof(coords));
    // A rotated quad skips clipping and is drawn whole, since its visible part need not be an
    // upright rectangle.
    if (angle == 0) {
        const float x = centre.x - size.width / 2;
        const float y = centre.y - size.height / 2;
        const float w = size.width;
        const float h = size.height;
        const float cx = std::max(x, clip.origin.x);
        const float cy = std::max(y, clip.origin.y);
        const float cw = std::min(x + w, clip.origin.x + clip.size.width) - cx;
        const float ch = std::min(y + h, clip.origin.y + clip.size.height) - cy;
        // This also stops a zero width or height before the divisions below.
        if (cw <= 0 || ch <= 0) {
            return false;
        }
        if (cx != x || cy != y || cw != w || ch != h) {
            // Only the visible part is drawn, sampling the matching part of the image.
            drawCentre = UIPoint(cx + cw / 2, cy + ch / 2);
            drawSize = Size<float>(cw, ch);
            // The cut on each side moves that side's coordinate by the same fraction. An image
            // from x = 0 to 100 clipped to 25..75 samples 0.25 to 0.75 of m_maxS.
            const float sL = (cx - x) / w * m_maxS;
            const float sR = m_maxS - (x + w - cx - cw) / w * m_maxS;
            // Vertically the sides swap, since t grows as y falls: a cut at high y raises tT, and
            // a cut at low y lowers tB. With h = 40 and 10 cut at low y, tB is 0.75 of m_maxT.
            const float tT = (y + h - cy - ch) / h * m_maxT;
            const float tB = m_maxT - (cy - y) / h * m_maxT;
            const float clipped[8] = { sL, tB, sR, tB, sL, tT, sR, tT };
            std::memcpy(coords, clipped, sizeof(coords));
        }
    }
    // The clipped rectangle is passed, so a changed clip misses the cache and the corners are
    // computed again.
    computeCorners(drawCentre, drawSize, cache, angle);
    quad.alpha = alpha;
    quad.blur = blur;
    quad.texture = m_name;
    std::memcpy(quad.texCoords, coords, sizeof(coords));
    quad.tint[0] = r;
    quad.tint[1] = g;
    quad.tint[2] = b;
    quad.tint[3] = a;
    quad.hasTexCoords = true;
    std::memcpy(quad.corners, cache.values + 4, sizeof(quad.corners));
    quad.fill = m_fill;
    if (linearFilter != m_linearFilter) {
        setFilter(linearFilter);
    }
    return true;
}

void GLTexture::draw(const UIPoint& centre, const Size<float>& size, const UIRect& clip, bool linearFilter,
    GLCornerCache cache, float alpha, float angle, float blur, float r, float g, float b, float a)
{
    GLQuad quad;
    if (makeQuad(centre, size, clip, linearFilter, cache, alpha, angle, blur, r, g, b, a, quad)) {
        g_glRenderer.drawTexturedQuad(quad);
    }
}

void GLTexture::queueDraw(const UIPoint& centre, const Size<float>& size, const UIRect& clip, bool linearFilter,
    GLCornerCache cache, float alpha, float angle, float blur, float r, float g, float b, float a)
{
    GLQuad quad;
    if (makeQuad(centre, size, clip, linearFilter, cache, alpha, angle, blur, r, g, b, a, quad)) {
        // The quad keeps the corners and texture name of this moment, so a later change of
        // projection does not move it.
        m_queuedQuads.push_back(quad);
    }
}

void GLTexture::drawQueued()
{
    // Drawing does not empty the queue, so without clearQueue the same quads are drawn again,
    // along with those queued since.
    const std::vector<GLQuad> quads = m_queuedQuads;
    g_glRenderer.drawQuadBatch(quads);
}

} // namespace zo::vekit
