/*
 * Drives the screen from the main thread: setup() prepares the context and target, drawFrame()
 * draws and presents the controller's frames, and handleEvent() feeds SDL input to the same
 * controller. setup() has to succeed before anything is drawn. Layout starts from the target's
 * pixel size, which the screen mapper turns into bounds in points for the projection and the
 * controller. Touches live in one map keyed by id, so a move or an end counts only after its
 * begin. Both drawing paths end in present(), which holds the display call gate.
 */
#include "platform/ui/GLView.h"

#include <SDL_touch.h>

#include "platform/ui/DisplayCallGate.h"
#include "platform/ui/TestFrameHold.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/TextRenderBudget.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIItemCache.h"
#include "vekit/ui/UINavController.h"

namespace zo::platform::ui {

using zo::vekit::GLRenderDest;
using zo::vekit::UIPoint;

namespace {

// How dark the kept screens are under an overlay: the notice stands out,
// the screens stay readable.
constexpr float kKeptScreensDimming = 0.5f;

// The mouse shares the touch map with the fingers; handleEvent() shifts negative finger ids so
// that none equals this one.
constexpr int64_t kMouseTouch = -1;

} // namespace

GLView::GLView(std::unique_ptr<GLSurface> surface)
    : m_surface(std::move(surface))
{
}

GLView::~GLView() = default;

bool GLView::setup()
{
    m_drawnFirstFrame = true;
    const float scale = m_surface->scale();
    m_screenMapper.setScaleFactor(scale);
    zo::vekit::g_textureCache.setScale(scale);
    zo::vekit::logNothing("Using resolution scale of %f", scale);
    if (!m_surface->makeCurrent()) {
        zo::logger::Logger::instance().logf("GL view: no current context\n");
        return false;
    }
    // The renderer is shared, so its GL set-up runs once, and only after makeCurrent() because GL
    // calls need a current context.
    if (!zo::vekit::g_glRenderer.isInitialized()) {
        zo::vekit::g_glRenderer.initGL();
    }
    m_surface->createScreenTarget();
    // Read after the target is created, because the size comes from the current viewport and not
    // from the surface.
    m_screenMapper.m_pixelSize = zo::vekit::Size<float>(static_cast<float>(GLRenderDest::currentViewportWidth()),
        static_cast<float>(GLRenderDest::currentViewportHeight()));
    m_renderDest.setOrtho(m_screenMapper.getBoundsInPoints(), false);
    return true;
}

void GLView::rebuildLayout(bool animated)
{
    // The order matters: new storage gives the pixel size, the pixel size gives the bounds, and
    // the controller gets its rectangle before relayout() places the frames in it.
    m_surface->resizeScreenTarget();
    m_screenMapper.m_pixelSize = zo::vekit::Size<float>(static_cast<float>(GLRenderDest::currentViewportWidth()),
        static_cast<float>(GLRenderDest::currentViewportHeight()));
    const zo::vekit::UIRect bounds = m_screenMapper.getBoundsInPoints();
    if (m_navController != nullptr) {
        m_navController->setViewRect(bounds);
    }
    m_renderDest.setOrtho(bounds, false);
    if (m_navController != nullptr) {
        m_navController->relayout(animated);
    }
}

void GLView::layoutSubviews()
{
    // During a rotation the size change is skipped here; whoever runs the rotation calls
    // rebuildLayout() itself to take up the new size.
    if (!m_isRotating) {
        rebuildLayout(false);
    }
}

bool GLView::drawFrame()
{
    if (m_navController == nullptr || m_navController->frameCount() == 0) {
        zo::logger::Logger::instance().logf("EAGLView: invalid drawFrame");
        return true;
    }
    TestFrameHold::at(TestFrameHold::Place::kBeforeDrawing);
    // Texts beyond the frame's share wait for the next frames.
    const zo::vekit::TextRenderBudget::Frame textBudget;
    m_navController->updateBeforeDraw();
    GLRenderDest::bindTarget();
    m_surface->makeCurrent();
    // The callback draws within the bounds it is handed, which can be less than the view when
    // little has changed; the buffer's age tells how old the pixels underneath are.
    m_screenRedraw.drawFrame(m_screenMapper.getBoundsInPoints(), m_renderDest.clearColor(), m_surface->backBufferAge(),
        [this](const zo::vekit::UIRect& bounds) {
            m_navController->draw(bounds);
            if (m_overlay) {
                zo::vekit::g_glRenderer.beginBounds();
                m_overlay(bounds);
                zo::vekit::g_glRenderer.endBounds();
            }
        });
    // Runs while the target is still bound and before the swap, so a read-back sees this very
    // frame.
    if (m_frameDrawn) {
        m_frameDrawn();
    }
    GLRenderDest::endDrawing();
    present();
    m_drawnFirstFrame = false;
    return true;
}

void GLView::presentOverlay()
{
    // This picture bypasses m_screenRedraw, so what it remembers of earlier frames no longer
    // matches the screen and the next drawFrame() must not build on it.
    m_screenRedraw.invalidate();
    GLRenderDest::bindTarget();
    m_surface->makeCurrent();
    m_renderDest.clear();
    const zo::vekit::UIRect bounds = m_screenMapper.getBoundsInPoints();
    if (m_keptScreens) {
        // The kept picture is placed by its centre: bounds of 1024 x 768 from the origin give
        // (512, 384).
        m_keptScreens->drawCached(
            UIPoint(bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2), bounds.size,
            1.0f, bounds);
        zo::vekit::g_glRenderer.fillRectColor(bounds, 0, 0, 0, kKeptScreensDimming, 0, 0, 0, 0, 0);
    }
    if (m_overlay) {
        m_overlay(bounds);
    }
    GLRenderDest::endDrawing();
    present();
}

void GLView::keepScreensUnderOverlay()
{
    // With nothing to draw, m_keptScreens stays as it was; if it is null, presentOverlay() shows
    // the overlay on the plain clear colour.
    if (m_navController == nullptr || m_navController->frameCount() == 0) {
        return;
    }
    GLRenderDest::bindTarget();
    m_surface->makeCurrent();
    const zo::vekit::UIRect bounds = m_screenMapper.getBoundsInPoints();
    auto kept = std::make_unique<zo::vekit::UIItemCache>();
    kept->setClearColor(m_renderDest.clearColor());
    kept->beginRender(bounds, true);
    m_navController->draw(bounds);
    kept->endRender();
    GLRenderDest::endDrawing();
    // Replaced only once the new picture is complete.
    m_keptScreens = std::move(kept);
}

void GLView::present()
{
    // A swap can stay in the driver for good when the display goes away.
    const DisplayCallGate::Call call(DisplayCallGate::process());
    m_surface->present();
    TestFrameHold::at(TestFrameHold::Place::kInPresent);
    ++m_presentedFrames;
}

UIPoint GLView::toUI(const UIPoint& viewPoint) const
{
    return m_screenMapper.viewToUIPoint(viewPoint, true);
}

void GLView::beginTouch(int64_t id, const UIPoint& viewPoint)
{
    if (m_touches.count(id) != 0) {
        zo::vekit::logMessage("GL view: touch %lld began twice, ignored\n", static_cast<long long>(id));
        return;
    }
    // Recorded even without a controller, so the later move and end still find their touch.
    m_touches[id] = viewPoint;
    if (m_navController != nullptr) {
        m_navController->touchBegan(toUI(viewPoint));
    }
}

void GLView::moveTouch(int64_t id, const UIPoint& viewPoint)
{
    const auto found = m_touches.find(id);
    if (found == m_touches.end()) {
        zo::vekit::logMessage("GL view: move of unknown touch %lld ignored\n", static_cast<long long>(id));
        return;
    }
    // Copied before the entry is overwritten, since the controller wants both the new and the
    // previous point.
    const UIPoint previous = found->second;
    found->second = viewPoint;
    if (m_navController != nullptr) {
        m_navController->touchMoved(toUI(viewPoint), toUI(previous));
    }
}

void GLView::endTouch(int64_t id, const UIPoint& viewPoint)
{
    const auto found = m_touches.find(id);
    if (found == m_touches.end()) {
        // Nothing the DJ can act on: standard error, off the log.
        zo::vekit::logMessage("GL view: end of unknown touch %lld ignored\n", static_cast<long long>(id));
        return;
    }
    const UIPoint previous = found->second;
    // Erased after the copy, which needs the entry, and before the emptiness test below, which
    // must no longer count this touch.
    m_touches.erase(found);
    if (m_navController != nullptr) {
        m_navController->touchEnded(toUI(viewPoint), toUI(previous));
        // Every finger is up.
        if (m_touches.empty()) {
            m_navController->endAllTouches();
        }
    }
}

void GLView::cancelTouches()
{
    // endTouch() erases the entry, so each pass takes the new first one and the loop ends. Id and
    // point are copied because the entry is gone before the call returns.
    while (!m_touches.empty()) {
        const int64_t id = m_touches.begin()->first;
        const UIPoint last = m_touches.begin()->second;
        endTouch(id, last);
    }
}

void GLView::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Finger positions are fractions of the window.
        const UIPoint point(event.tfinger.x * m_surface->widthPoints(), event.tfinger.y * m_surface->heightPoints());
        // Keeps -1 free for the mouse: -1 becomes -2, -2 becomes -3, while 0 and above stay the
        // same.
        const int64_t id = event.tfinger.fingerId < 0 ? event.tfinger.fingerId - 1 : event.tfinger.fingerId;
        if (event.type == SDL_FINGERDOWN) {
            beginTouch(id, point);
        } else if (event.type == SDL_FINGERMOTION) {
            moveTouch(id, point);
        } else {
            endTouch(id, point);
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
            break;
        }
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            beginTouch(kMouseTouch, UIPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        } else {
            endTouch(kMouseTouch, UIPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        }
        break;
    case SDL_MOUSEMOTION:
        // After cancelTouches() the button may still be held; its motion is dropped here, without
        // the log line moveTouch() would write.
        if (event.motion.which == SDL_TOUCH_MOUSEID || (event.motion.state & SDL_BUTTON_LMASK) == 0
            || m_touches.count(kMouseTouch) == 0) {
            break;
        }
        moveTouch(kMouseTouch, UIPoint(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            layoutSubviews();
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // The release may never arrive once the focus is gone, so touches are ended now
            // instead of staying in the map.
            cancelTouches();
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            // The window system lost what the window showed.
            zo::vekit::UIDisplayDemand::request();
        }
        break;
    default:
        break;
    }
}

} // namespace zo::platform::ui
