#pragma once

#include <functional>

namespace zo::platform::ui {

// The order in which a window's GL library is tried on X11: EGL first; GLX
// only when EGL could not make the window and the display still answers.
// A display that went away under the start (the server killed) makes EGL
// fail, and Mesa's GLX does not fail in turn on such a connection: it reads
// through null state and crashes the process instead of ending it in order.
class GLLibraryOrder {
public:
    enum class Outcome { kEgl, kGlx, kDisplayGone, kNeither };
    struct Steps {
        // Each makes the window and its context, or leaves nothing open.
        std::function<bool()> throughEgl;
        std::function<bool()> throughGlx;
        std::function<bool()> displayAnswers;
    };

    static Outcome run(const Steps& steps);
};

} // namespace zo::platform::ui
