#include "platform/ui/XConnectionLoss.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace zo::platform::ui {

namespace {

// Xlib's types, without its headers: the display is only passed through.
using IOErrorHandler = int (*)(void* display);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler handler);

std::atomic<pid_t> g_application { 0 };
std::atomic<XConnectionLoss::Handler> g_onLoss { nullptr };
std::atomic<bool> g_lost { false };
// How long a thread that meets the loss second lets the first one's handler
// finish (it saves the session) before it ends the process itself.
constexpr std::chrono::seconds kFirstHandlerBound { 20 };

int onIOError(void*)
{
    if (getpid() != g_application.load())
        _exit(1);
    if (g_lost.exchange(true)) {
        // Another thread met the loss first; its handler ends the process.
        std::this_thread::sleep_for(kFirstHandlerBound);
        _exit(1);
    }
    if (XConnectionLoss::Handler onLoss = g_onLoss.load())
        onLoss();
    // Xlib would exit(1) on return.
    std::_Exit(1);
}

} // namespace

bool XConnectionLoss::install(Handler onLoss)
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr)
        return false;
    auto setHandler = reinterpret_cast<SetIOErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
    if (setHandler == nullptr) {
        dlclose(x11);
        return false;
    }
    g_application.store(getpid());
    g_onLoss.store(onLoss);
    setHandler(&onIOError);
    // The reference NOLOAD took; SDL keeps the library loaded.
    dlclose(x11);
    return true;
}

} // namespace zo::platform::ui
