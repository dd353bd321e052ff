/*
 * Checks the scheme before SDL sees the address; a refusal and an SDL failure each log a line and
 * return false.
 */
#include "platform/ui/SdlUrlOpener.h"

#include <SDL.h>

#include "vekit/base/Logger.h"

namespace zo::platform::ui {

bool SdlUrlOpener::open(const zo::vekit::String& address)
{
    const std::string text = address.toStdString();
    // rfind with position 0 can match only at the start.
    if (text.rfind("https://", 0) != 0 && text.rfind("http://", 0) != 0) {
        zo::logger::Logger::instance().logf("Open URL: refused a non-web address\n");
        return false;
    }
    if (SDL_OpenURL(text.c_str()) != 0) {
        zo::logger::Logger::instance().logf("Open URL: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

} // namespace zo::platform::ui
