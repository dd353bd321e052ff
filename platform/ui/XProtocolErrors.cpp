#include "platform/ui/XProtocolErrors.h"

#include <dlfcn.h>

#include <atomic>

#include "vekit/base/Logger.h"

namespace zo::platform::ui {

namespace {

// Xlib's XErrorEvent, without its headers (the layout is the X11 ABI's).
struct ErrorEvent {
    int type;
    void* display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode;
    unsigned char requestCode;
    unsigned char minorCode;
};

using ErrorHandler = int (*)(void* display, ErrorEvent* event);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler handler);
using GetErrorText = int (*)(void* display, int code, char* buffer, int length);

std::atomic<GetErrorText> g_errorText { nullptr };
std::atomic<unsigned long> g_window { 0 };
std::atomic<XProtocolErrors::WindowGone> g_onWindowGone { nullptr };

// The X protocol's codes of a resource that does not exist.
constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kBadDrawable = 9;

int onProtocolError(void* display, ErrorEvent* event)
{
    char text[128] = "unknown error";
    // Reads Xlib's error table: no request goes to the server.
    if (GetErrorText errorText = g_errorText.load()) {
        errorText(display, event->errorCode, text, sizeof(text));
    }
    const unsigned long window = g_window.load();
    const bool windowGone = window != 0 && event->resourceId == window
        && (event->errorCode == kBadWindow || event->errorCode == kBadDrawable);
    zo::logger::Logger::instance().logf("X protocol error %d (%s) of request %d.%d on resource 0x%lx; %s\n",
        static_cast<int>(event->errorCode), text, static_cast<int>(event->requestCode),
        static_cast<int>(event->minorCode), event->resourceId,
        windowGone ? "the application's window is gone" : "going on");
    if (windowGone) {
        if (XProtocolErrors::WindowGone onGone = g_onWindowGone.load())
            onGone();
    }
    // Xlib ignores the value; returning is what lets the process go on.
    return 0;
}

} // namespace

void XProtocolErrors::watchWindow(unsigned long window, WindowGone onGone)
{
    g_onWindowGone.store(onGone);
    g_window.store(window);
}

bool XProtocolErrors::install()
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr)
        return false;
    auto setHandler = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler"));
    g_errorText.store(reinterpret_cast<GetErrorText>(dlsym(x11, "XGetErrorText")));
    if (setHandler != nullptr)
        setHandler(&onProtocolError);
    // The reference NOLOAD took; SDL keeps the library loaded.
    dlclose(x11);
    return setHandler != nullptr;
}

} // namespace zo::platform::ui
