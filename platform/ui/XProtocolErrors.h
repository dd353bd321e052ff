#pragma once

namespace zo::platform::ui {

// Errors the X server answers a request with (BadWindow when another client
// destroyed a window first, BadAccess, ...). Xlib's own handler prints them
// and calls exit(1), which ended the run with no session save and ran the
// static destructors under the running threads. The handler installed here
// logs the error and lets the request fail: the application goes on, unless
// the error says that its own window no longer exists (another client
// destroyed it): the display is gone for it, and watchWindow's handler is told.
// Installed after SDL opened its display (the X library is loaded then, and
// found without linking it); SDL's own short-lived handlers around single
// calls put this one back when they are done.
class XProtocolErrors {
public:
    // False when no X library is loaded (no display, or Wayland).
    static bool install();
    // Called on the thread that met the error (the main one, inside the X
    // library: it must not call it), at each error about the window.
    using WindowGone = void (*)();
    // The application's window (its X id); 0 for none.
    static void watchWindow(unsigned long window, WindowGone onGone);
};

} // namespace zo::platform::ui
