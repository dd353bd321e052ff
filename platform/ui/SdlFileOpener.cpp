/*
 * Passes an address to SDL only after a scheme check, and logs SDL's error on failure.
 */
#include "platform/ui/SdlFileOpener.h"

#include <SDL.h>

#include "vekit/base/Logger.h"

namespace zo::platform::ui {

bool openFileWithDefaultApplication(const std::string& fileAddress)
{
    if (!fileAddress.starts_with("file://"))
        return false;
    if (SDL_OpenURL(fileAddress.c_str()) != 0) {
        zo::logger::Logger::instance().logf("No application opened %s: %s\n", fileAddress.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

} // namespace zo::platform::ui
