#include "platform/ui/GLViewController.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UINavController.h"

namespace zo::platform::ui {

GLViewController::GLViewController(std::unique_ptr<GLSurface> surface)
    : m_view(std::move(surface))
{
}

GLViewController::~GLViewController()
{
    m_view.setNavController(nullptr);
}

bool GLViewController::viewDidLoad()
{
    if (!m_view.setup()) {
        return false;
    }
    m_renderGL = false;
    m_navController = std::make_unique<zo::vekit::UINavController>();
    m_view.setNavController(m_navController.get());
    m_navController->setViewRect(m_view.screenMapper()->getBoundsInPoints());
    setupView();
    return true;
}

void GLViewController::drawFrame()
{
    updateTick();
    if (m_renderGL) {
        m_view.drawFrame();
    }
}

void GLViewController::updateTick()
{
    if (m_navController) {
        m_navController->tick(1);
    }
}

void GLViewController::activateGlRendering()
{
    m_renderGL = true;
}

void GLViewController::deactivateGlRendering()
{
    if (!m_renderGL) {
        return;
    }
    m_renderGL = false;
    if (m_navController) {
        m_navController->deactivate();
    }
    zo::vekit::g_glRenderer.flush();
}

int GLViewController::run(int maxFrames)
{
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    int frames = 0;
    m_quit = false;
    // Without a vsync swap (headless, or a display that does not pace) the
    // loop would spin a core: each frame is paced to 60 Hz here, which costs
    // nothing when the swap already waited.
    const auto frameInterval = std::chrono::microseconds(16667);
    auto nextFrame = std::chrono::steady_clock::now();
    while (!m_quit && (maxFrames < 0 || frames < maxFrames)) {
        if (frames > 0) {
            std::this_thread::sleep_until(nextFrame);
        }
        nextFrame = std::max(nextFrame + frameInterval, std::chrono::steady_clock::now());
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                m_quit = true;
            }
            m_view.handleEvent(event);
        }
        drawFrame();
        ++frames;
    }
    return frames;
}

} // namespace zo::platform::ui
