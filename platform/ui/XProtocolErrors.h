#pragma once

namespace zo::platform::ui {

// Errors the X server answers a request with (BadWindow when another client
// destroyed a window first, BadAccess, ...). Xlib's own handler prints them
// and calls exit(1), which ended the run with no session save and ran the
// static destructors under the running threads. The handler installed here
// logs the error and lets the request fail: the application goes on.
// Installed after SDL opened its display (the X library is loaded then, and
// found without linking it); SDL's own short-lived handlers around single
// calls put this one back when they are done.
class XProtocolErrors {
public:
    // False when no X library is loaded (no display, or Wayland).
    static bool install();
};

} // namespace zo::platform::ui
