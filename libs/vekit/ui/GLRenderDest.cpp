/*
 * Keeps GL's framebuffer, viewport and scissor and the renderer's projection in step with a
 * process-wide stack whose last element is the current target. States are pushed by value:
 * setOrtho writes both the stack's copy and the object's own, while scissor, recording and drawing
 * flags go to the stack's copy alone. A target is pushed, given its rectangle, bound, drawn and
 * popped, and popping re-binds the outer target if that was being drawn.
 */
#include "vekit/ui/GLRenderDest.h"

#include <GLES2/gl2ext.h>

#include "vekit/base/LogMessage.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/GLTexture.h"

namespace zo::vekit {

std::vector<GLRenderDestState> GLRenderDest::s_targetStack;

GLRenderDest::GLRenderDest() = default;

GLRenderDest::~GLRenderDest()
{
    releaseFramebuffer();
}

void GLRenderDest::releaseFramebuffer()
{
    // m_textureDest marks ownership and is cleared here, so a second call does nothing. Copies on
    // the stack still hold the deleted name, so the target should be popped first.
    if (m_instanceState.m_textureDest) {
        VEKIT_GL(glDeleteFramebuffers(1, &m_instanceState.m_frameBuffer));
        m_instanceState.m_frameBuffer = 0;
        m_instanceState.m_textureDest = false;
    }
}

void GLRenderDest::initTextureTarget(int width, int height, const std::shared_ptr<GLTexture>& texture)
{
    // A clear put off belongs to the target and box it was asked for.
    g_glRenderer.settleClear();
    texture->allocateRenderTarget(width, height);
    // The size and the framebuffer name have to be in m_instanceState before it is pushed, since
    // the stack receives a copy. Viewport and projection reach GL only with bindTarget.
    m_instanceState.m_viewportWidth = width;
    m_instanceState.m_viewportHeight = height;
    VEKIT_GL(glGenFramebuffers(1, &m_instanceState.m_frameBuffer));
    VEKIT_GL(glBindFramebuffer(GL_FRAMEBUFFER, m_instanceState.m_frameBuffer));
    texture->attachToFramebuffer();
    m_instanceState.m_textureDest = true;
    s_targetStack.push_back(m_instanceState);
}

void GLRenderDest::pushTarget()
{
    s_targetStack.push_back(m_instanceState);
}

void GLRenderDest::setOrtho(const UIRect& rect, bool flipY)
{
    if (s_targetStack.empty()) {
        return;
    }
    const float left = rect.origin.x;
    const float right = rect.origin.x + rect.size.width;
    // For y 0 and height 100, flipY gives bottom 100 and top 0, so y = 0 lands at clip +1 and y =
    // 100 at -1; without it the two are exchanged.
    const float bottom = flipY ? rect.origin.y + rect.size.height : rect.origin.y;
    const float top = flipY ? rect.origin.y : rect.origin.y + rect.size.height;
    // The stack's copy serves the coming bind, the object's own a later pushTarget.
    for (GLRenderDestState* state : { &s_targetStack.back(), &m_instanceState }) {
        state->m_left = left;
        state->m_right = right;
        state->m_bottom = bottom;
        state->m_top = top;
    }
}

void GLRenderDest::clear()
{
    // A clear put off belongs to the target and box it was asked for.
    g_glRenderer.settleClear();
    VEKIT_GL(glClearColor(m_clearColor.red, m_clearColor.green, m_clearColor.blue, m_clearColor.alpha));
    VEKIT_GL(glClear(GL_COLOR_BUFFER_BIT));
    g_glRenderer.noteClear();
}

void GLRenderDest::createScreenTarget()
{
    // A clear put off belongs to the target and box it was asked for.
    g_glRenderer.settleClear();
    // The screen target has no GLRenderDest object behind it. Its viewport stays 0 x 0 until
    // attachEAGLRenderbuffer reads the size.
    GLRenderDestState state;
    VEKIT_GL(glGenFramebuffers(1, &state.m_frameBuffer));
    VEKIT_GL(glBindFramebuffer(GL_FRAMEBUFFER, state.m_frameBuffer));
    VEKIT_GL(glGenRenderbuffers(1, &state.m_colorBuffer));
    VEKIT_GL(glBindRenderbuffer(GL_RENDERBUFFER, state.m_colorBuffer));
    s_targetStack.push_back(state);
}

void GLRenderDest::prepareForEAGLLayout()
{
    if (s_targetStack.empty()) {
        return;
    }
    const GLRenderDestState& state = s_targetStack.back();
    VEKIT_GL(glBindFramebuffer(GL_FRAMEBUFFER, state.m_frameBuffer));
    VEKIT_GL(glBindRenderbuffer(GL_RENDERBUFFER, state.m_colorBuffer));
    const GLenum status = VEKIT_GL(glCheckFramebufferStatus(GL_FRAMEBUFFER));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logNothing("prepareForEAGLLayout framebuffer status is bad %x\n", status);
    }
}

void GLRenderDest::attachEAGLRenderbuffer()
{
    if (s_targetStack.empty()) {
        return;
    }
    GLRenderDestState& state = s_targetStack.back();
    VEKIT_GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, state.m_colorBuffer));
    // The size is asked of the renderbuffer, so it must have its storage by now. A bad status
    // below is only logged.
    VEKIT_GL(glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &state.m_viewportWidth));
    VEKIT_GL(glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &state.m_viewportHeight));
    const GLenum status = VEKIT_GL(glCheckFramebufferStatus(GL_FRAMEBUFFER));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logNothing("failed to make complete framebuffer object %x\n", status);
    }
}

void GLRenderDest::bindTarget()
{
    // A clear put off belongs to the target and box it was asked for.
    g_glRenderer.settleClear();
    if (s_targetStack.empty()) {
        return;
    }
    GLRenderDestState& state = s_targetStack.back();
    VEKIT_GL(glBindFramebuffer(GL_FRAMEBUFFER, state.m_frameBuffer));
    if (!state.m_textureDest) {
        VEKIT_GL(glBindRenderbuffer(GL_RENDERBUFFER, state.m_colorBuffer));
    }
    VEKIT_GL(glViewport(0, 0, state.m_viewportWidth, state.m_viewportHeight));
    // GL and the renderer have to learn the same box and size, because the renderer counts pixels
    // and skips draws by its own record.
    applyScissor(state.m_scissor);
    g_glRenderer.setTarget(state.m_viewportWidth, state.m_viewportHeight, state.m_scissor, state.m_recorded);
    g_glRenderer.setProjection(state.m_left, state.m_right, state.m_bottom, state.m_top);
    g_glRenderer.enableBlending();
    // From here on setScissor and setRecorded take effect at once, and popping a target above this
    // one binds it again.
    state.m_isDrawing = true;
}

void GLRenderDest::endDrawing()
{
    if (!s_targetStack.empty()) {
        s_targetStack.back().m_isDrawing = false;
    }
}

void GLRenderDest::popTarget()
{
    if (s_targetStack.empty()) {
        return;
    }
    s_targetStack.pop_back();
    if (!s_targetStack.empty() && s_targetStack.back().m_isDrawing) {
        s_targetStack.back().m_isDrawing = false;
        bindTarget();
    }
}

void GLRenderDest::applyScissor(const PixelBox& box)
{
    // The box is set before the test is switched on, so the test never runs with an old box.
    if (!box.empty()) {
        VEKIT_GL(glScissor(box.x, box.y, box.width, box.height));
    }
    // Equal exactly when the test has to change: an empty box while it is on, or a real box while
    // it is off.
    if (box.empty() == s_scissorOn) {
        s_scissorOn = !box.empty();
        if (s_scissorOn) {
            VEKIT_GL(glEnable(GL_SCISSOR_TEST));
        } else {
            VEKIT_GL(glDisable(GL_SCISSOR_TEST));
        }
    }
}

void GLRenderDest::setScissor(const PixelBox& box)
{
    // A clear put off belongs to the target and box it was asked for.
    g_glRenderer.settleClear();
    if (s_targetStack.empty()) {
        return;
    }
    GLRenderDestState& state = s_targetStack.back();
    // Stored even while the target is not being drawn; bindTarget applies it then.
    state.m_scissor = box;
    if (state.m_isDrawing) {
        applyScissor(box);
        g_glRenderer.setTarget(state.m_viewportWidth, state.m_viewportHeight, state.m_scissor, state.m_recorded);
    }
}

void GLRenderDest::setRecorded(bool recorded)
{
    if (s_targetStack.empty()) {
        return;
    }
    GLRenderDestState& state = s_targetStack.back();
    state.m_recorded = recorded;
    if (state.m_isDrawing) {
        g_glRenderer.setTarget(state.m_viewportWidth, state.m_viewportHeight, state.m_scissor, state.m_recorded);
    }
}

int GLRenderDest::currentViewportWidth()
{
    return s_targetStack.empty() ? 0 : s_targetStack.back().m_viewportWidth;
}

int GLRenderDest::currentViewportHeight()
{
    return s_targetStack.empty() ? 0 : s_targetStack.back().m_viewportHeight;
}

} // namespace zo::vekit
