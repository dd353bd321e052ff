#include "platform/ui/GLViewController.h"

#include <SDL.h>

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
    while (!m_quit && (maxFrames < 0 || frames < maxFrames)) {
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
