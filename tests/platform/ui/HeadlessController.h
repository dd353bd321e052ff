#pragma once

#include <memory>

#include "platform/ui/HeadlessGLSurface.h"

namespace platform_ui_test {

// A view controller of type Controller on a phone-sized headless surface,
// its view loaded; null where no headless OpenGL ES context can be made.
template <class Controller> std::unique_ptr<Controller> loadedHeadlessController()
{
    auto surface = std::make_unique<zo::platform::ui::HeadlessGLSurface>(375, 667, 2);
    if (!surface->isValid()) {
        return nullptr;
    }
    auto controller = std::make_unique<Controller>(std::move(surface));
    return controller->viewDidLoad() ? std::move(controller) : nullptr;
}

} // namespace platform_ui_test
