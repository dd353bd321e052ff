#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "vekit/base/UIColor.h"
#include "vekit/base/UIRect.h"
#include "vekit/ui/PixelBox.h"

namespace zo::vekit {

class GLTexture;

// One place the toolkit draws into, as the target stack holds it.
struct GLRenderDestState {
    int32_t m_viewportWidth = 0;
    int32_t m_viewportHeight = 0;
    uint32_t m_frameBuffer = 0;
    uint32_t m_postFrameBuffer = 0; // never written
    uint32_t m_colorBuffer = 0; // renderbuffer of the screen target
    float m_left = 0;
    float m_right = 0;
    float m_bottom = 0;
    float m_top = 0;
    bool m_isDrawing = false; // bound and being drawn
    bool m_textureDest = false; // renders into a texture and owns m_frameBuffer
    PixelBox m_scissor; // drawing is cut to it; empty: not cut
    bool m_recorded = false; // the renderer records the bounds of what is drawn here
};

// A render target: the on-screen renderbuffer (which lives at the bottom of
// the process-wide target stack) or a texture. Binding the stack's last
// element applies it to GL and to the renderer's projection; drawing into a
// texture mid-frame pushes its target, draws and pops, which re-binds the
// outer target. Main thread only; targets nest strictly.
class GLRenderDest {
public:
    GLRenderDest();
    virtual ~GLRenderDest();
    GLRenderDest(const GLRenderDest&) = delete;
    GLRenderDest& operator=(const GLRenderDest&) = delete;

    // Deletes the framebuffer of a texture target (never the screen's).
    void releaseFramebuffer();
    // Gives the texture width x height storage, attaches it to a new
    // framebuffer and pushes this target.
    void initTextureTarget(int width, int height, const std::shared_ptr<GLTexture>& texture);
    // Pushes this target again (its texture already has storage).
    void pushTarget();
    // The orthographic rectangle of the current target and of this object;
    // flipY puts the rectangle's top in the first row (texture targets).
    void setOrtho(const UIRect& rect, bool flipY);
    void clear();
    UIColor clearColor() const { return m_clearColor; }
    void setClearColor(const UIColor& color) { m_clearColor = color; }
    const GLRenderDestState& state() const { return m_instanceState; }

    // Stack operations; each acts on the current target and does nothing on
    // an empty stack.
    static void createScreenTarget();
    static void prepareForEAGLLayout();
    static void attachEAGLRenderbuffer();
    static void bindTarget();
    static void endDrawing();
    static void popTarget();
    static int currentViewportWidth();
    static int currentViewportHeight();
    // The current target's scissor box (empty: none), applied at once when
    // the target is bound; other targets are never cut by it.
    static void setScissor(const PixelBox& box);
    // Whether the renderer records what is drawn into the current target.
    static void setRecorded(bool recorded);

    static std::vector<GLRenderDestState> s_targetStack;

private:
    static void applyScissor(const PixelBox& box);
    // Whether GL's scissor test is on: it is switched only when it changes.
    static inline bool s_scissorOn = false;

    GLRenderDestState m_instanceState;
    UIColor m_clearColor;
};

} // namespace zo::vekit
