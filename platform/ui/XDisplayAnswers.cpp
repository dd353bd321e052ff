#include "platform/ui/XDisplayAnswers.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

namespace zo::platform::ui {

bool xDisplayAnswers()
{
    // The XCB library the X library loaded, when SDL opened a display; the
    // application links neither.
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return true;
    const auto connect = reinterpret_cast<decltype(&xcb_connect)>(dlsym(library, "xcb_connect"));
    const auto hasError
        = reinterpret_cast<decltype(&xcb_connection_has_error)>(dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(dlsym(library, "xcb_disconnect"));
    bool answers = true;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        // The connection's set-up is the server's answer: a dead server's
        // socket refuses it or closes without one.
        xcb_connection_t* connection = connect(nullptr, nullptr);
        answers = connection != nullptr && hasError(connection) == 0;
        if (connection != nullptr)
            disconnect(connection);
    }
    dlclose(library);
    return answers;
}

} // namespace zo::platform::ui
