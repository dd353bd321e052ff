/*
 * Picks a headless or windowed surface from the environment, read anew at each call, and hands it
 * to the caller only once it is usable; when the chosen kind fails the result is null, and the
 * other is not tried.
 */
#include "platform/ui/ViewSurfaceFactory.h"

#include <cstdlib>
#include <cstring>

#include "platform/ui/HeadlessGLSurface.h"
#include "platform/ui/SdlGLSurface.h"
#include "vekit/base/Logger.h"

namespace zo::platform::ui {

bool ViewSurfaceFactory::headlessRequested()
{
    const char* headless = std::getenv("TURNOVADJ_HEADLESS");
    // Unset, empty and exactly "0" leave the choice to SDL_VIDEODRIVER; any other value, even
    // "false", selects headless.
    if (headless != nullptr && *headless != 0 && std::strcmp(headless, "0") != 0) {
        return true;
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver != nullptr && std::strcmp(driver, "offscreen") == 0;
}

std::unique_ptr<GLSurface> ViewSurfaceFactory::create(
    const std::string& title, int widthPoints, int heightPoints, float headlessScale)
{
    if (headlessRequested()) {
        auto surface = std::make_unique<HeadlessGLSurface>(
            static_cast<float>(widthPoints), static_cast<float>(heightPoints), headlessScale);
        if (!surface->isValid()) {
            zo::logger::Logger::instance().logf("GL view: no headless context\n");
            return nullptr;
        }
        return surface;
    }
    // headlessScale plays no part for a window.
    auto surface = std::make_unique<SdlGLSurface>();
    if (!surface->open(title, widthPoints, heightPoints)) {
        return nullptr;
    }
    return surface;
}

} // namespace zo::platform::ui
