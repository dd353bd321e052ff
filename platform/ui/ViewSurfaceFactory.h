#pragma once

#include <memory>
#include <string>

#include "platform/ui/GLSurface.h"

namespace zo::platform::ui {

// Chooses the GL surface of the application's view. The setting is the
// environment: TURNOVADJ_HEADLESS=1 (or SDL_VIDEODRIVER=offscreen) selects
// the headless surface, EGL on Mesa with no display; otherwise an SDL window.
class ViewSurfaceFactory {
public:
    static bool headlessRequested();
    // The surface, or null when the window or the headless context cannot
    // be made (one log line).
    static std::unique_ptr<GLSurface> create(
        const std::string& title, int widthPoints, int heightPoints, float headlessScale);
};

} // namespace zo::platform::ui
