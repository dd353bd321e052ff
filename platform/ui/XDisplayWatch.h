#pragma once

#include <functional>
#include <thread>

struct SDL_Window;

namespace zo::platform::ui {

// Watches, on a thread of its own, whether the display is still there for
// the application's window on X11: the hang-up of the window's X connection
// (the server killed, or the connection cut by it) and the window's
// destruction by another client (a DestroyNotify on a connection of its own,
// which asks the server for nothing else). It needs no turn of the main
// thread, which a driver can hold for good once the display is gone, and
// touches none of SDL's or Xlib's state: the window's connection is only
// polled for its hang-up. Reports the first loss once, on its thread, then
// ends.
class XDisplayWatch {
public:
    enum class Loss { kConnection, kWindow };
    using Report = std::function<void(Loss loss)>;

    // Nothing is watched unless the window is SDL's on X11 (watching()).
    XDisplayWatch(SDL_Window* window, Report report);
    ~XDisplayWatch();
    XDisplayWatch(const XDisplayWatch&) = delete;
    XDisplayWatch& operator=(const XDisplayWatch&) = delete;

    bool watching() const { return m_thread.joinable(); }
    // The X window's id; 0 when none is watched.
    unsigned long window() const { return m_window; }

private:
    void run();

    Report m_report;
    int m_applicationConnection = -1;
    unsigned long m_window = 0;
    void* m_ownConnection = nullptr;
    int m_stopRead = -1;
    int m_stopWrite = -1;
    std::thread m_thread;
};

} // namespace zo::platform::ui
