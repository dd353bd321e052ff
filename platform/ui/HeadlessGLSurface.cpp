/*
 * Backs the screen with a renderbuffer in the process's shared context, which it borrows and does
 * not free. setSize() only records the size; storage follows when a screen target is next created
 * or resized.
 */
#include "platform/ui/HeadlessGLSurface.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "platform/ui/HeadlessGLContext.h"
#include "vekit/ui/GLRenderDest.h"

namespace zo::platform::ui {

HeadlessGLSurface::HeadlessGLSurface(float widthPoints, float heightPoints, float scale)
    : m_context(HeadlessGLContext::shared())
    , m_widthPoints(widthPoints)
    , m_heightPoints(heightPoints)
    , m_scale(scale)
{
}

void HeadlessGLSurface::setSize(float widthPoints, float heightPoints)
{
    m_widthPoints = widthPoints;
    m_heightPoints = heightPoints;
}

bool HeadlessGLSurface::makeCurrent()
{
    return m_context != nullptr && m_context->makeCurrent();
}

int HeadlessGLSurface::pixelWidth() const
{
    // Rounds to the nearest pixel instead of truncating: 100.3 points at scale 1.5 give 150.45, so
    // 150.
    return static_cast<int>(std::lround(m_widthPoints * m_scale));
}

int HeadlessGLSurface::pixelHeight() const
{
    return static_cast<int>(std::lround(m_heightPoints * m_scale));
}

void HeadlessGLSurface::createScreenTarget()
{
    zo::vekit::GLRenderDest::createScreenTarget();
    // The storage is allocated before the attach, as a framebuffer is incomplete while its
    // renderbuffer has none.
    HeadlessGLContext::allocateScreenStorage(pixelWidth(), pixelHeight());
    zo::vekit::GLRenderDest::attachEAGLRenderbuffer();
}

void HeadlessGLSurface::resizeScreenTarget()
{
    zo::vekit::GLRenderDest::prepareForEAGLLayout();
    HeadlessGLContext::allocateScreenStorage(pixelWidth(), pixelHeight());
    zo::vekit::GLRenderDest::attachEAGLRenderbuffer();
}

void HeadlessGLSurface::present()
{
    glFlush();
}

} // namespace zo::platform::ui
