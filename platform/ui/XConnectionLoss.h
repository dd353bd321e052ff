#pragma once

namespace zo::platform::ui {

// The end of the process when the X server goes away under the window.
// Xlib's own handler calls exit(1), which ran the static destructors while
// the engine's and the session's threads still ran (they crashed joining
// threads that were gone, also in a forked copy of the process). The
// handler installed here calls onLoss in the application's process, once
// (another thread that meets the loss while onLoss runs waits for onLoss to
// end the process, at most 20 s, so what onLoss saves is not cut off), and
// ends any forked copy with _exit(1). Installed after SDL opened its display: the
// X library is loaded then, by SDL, and found without linking it.
class XConnectionLoss {
public:
    // Must not return; it runs on the thread that met the loss (the main one).
    using Handler = void (*)();
    // False when no X library is loaded (no display, or Wayland).
    static bool install(Handler onLoss);
};

} // namespace zo::platform::ui
