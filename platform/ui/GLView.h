#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/ui/GLSurface.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/ScreenRedraw.h"

namespace zo::vekit {
class UIItemCache;
class UINavController;
} // namespace zo::vekit

namespace zo::platform::ui {

// The full-screen view that hosts the toolkit: it sets up the GL surface,
// the renderer and the screen target, draws the navigation controller's top
// frame, and turns SDL finger and mouse events into touches in UI points
// (origin bottom left). Main thread only.
class GLView {
public:
    explicit GLView(std::unique_ptr<GLSurface> surface);
    ~GLView();
    GLView(const GLView&) = delete;
    GLView& operator=(const GLView&) = delete;

    // Context, programs, screen target and surface size; false when the
    // surface has no context.
    bool setup();
    // Storage of the surface's current size, the view rectangle and the
    // projection again; the frames are laid out anew.
    void rebuildLayout(bool animated);
    // rebuildLayout unless a rotation is running.
    void layoutSubviews();
    // One frame of the top frame into the screen target, within one frame's
    // text budget (TextRenderBudget), then present. An
    // empty frame stack logs "EAGLView: invalid drawFrame" and draws nothing.
    bool drawFrame();
    // The overlay alone on the clear colour, presented at once: what the
    // window shows before the first frame (the launch picture). Once the
    // screens are kept (below), over them, dimmed.
    void presentOverlay();
    // The top frame as it stands, drawn into a texture that presentOverlay
    // shows from then on under its overlay, dimmed: a quit's notice over the
    // screens the DJ was looking at. Drawn while the frames are whole (as
    // the loop ends, before the session shuts down).
    void keepScreensUnderOverlay();

    // Touches from SDL: fingers and the left mouse button (mouse events SDL
    // makes from touches are ignored, so a finger never counts twice).
    void handleEvent(const SDL_Event& event);
    // Ends every touch in progress as if lifted.
    void cancelTouches();

    // Drawn over the top frame in every drawFrame, before the frame is
    // presented (text field, debug label), with the view's bounds in points;
    // its area is redrawn in every frame, as an item redrawn every frame's.
    void setOverlay(std::function<void(const zo::vekit::UIRect& bounds)> overlay) { m_overlay = std::move(overlay); }
    // Called once a frame is drawn whole on the screen, before it is
    // presented (the read-back).
    void setFrameDrawn(std::function<void()> frameDrawn) { m_frameDrawn = std::move(frameDrawn); }

    void setNavController(zo::vekit::UINavController* navController) { m_navController = navController; }
    zo::vekit::UINavController* navController() const { return m_navController; }
    zo::vekit::ScreenMapper* screenMapper() { return &m_screenMapper; }
    zo::vekit::UIColor clearColor() const { return m_renderDest.clearColor(); }
    void setClearColor(const zo::vekit::UIColor& color) { m_renderDest.setClearColor(color); }
    bool isRotating() const { return m_isRotating; }
    void setIsRotating(bool rotating) { m_isRotating = rotating; }
    bool drawnFirstFrame() const { return m_drawnFirstFrame; }
    // Frames presented so far, drawn or the overlay alone.
    int64_t presentedFrames() const { return m_presentedFrames; }
    GLSurface& surface() { return *m_surface; }

private:
    // Inside the display call gate: the main thread touches nothing else there.
    void present();
    void beginTouch(int64_t id, const zo::vekit::UIPoint& viewPoint);
    void moveTouch(int64_t id, const zo::vekit::UIPoint& viewPoint);
    void endTouch(int64_t id, const zo::vekit::UIPoint& viewPoint);
    zo::vekit::UIPoint toUI(const zo::vekit::UIPoint& viewPoint) const;

    std::unique_ptr<GLSurface> m_surface;
    zo::vekit::ScreenMapper m_screenMapper;
    zo::vekit::GLRenderDest m_renderDest;
    // The frame is drawn through it: a frame in which only the items redrawn
    // every frame changed fills their areas alone.
    zo::vekit::ScreenRedraw m_screenRedraw;
    std::function<void()> m_frameDrawn;
    zo::vekit::UINavController* m_navController = nullptr;
    bool m_drawnFirstFrame = false;
    int64_t m_presentedFrames = 0;
    bool m_isRotating = false;
    std::function<void(const zo::vekit::UIRect& bounds)> m_overlay;
    std::unique_ptr<zo::vekit::UIItemCache> m_keptScreens;
    // Touches in progress by id (the mouse is -1), with their last view point.
    std::map<int64_t, zo::vekit::UIPoint> m_touches;
};

} // namespace zo::platform::ui
