#include <gtest/gtest.h>

#include <string>

#include "platform/ui/GLLibraryOrder.h"

namespace gl_library_order_test {

using zo::platform::ui::GLLibraryOrder;
using Outcome = GLLibraryOrder::Outcome;

struct Case {
    bool eglMakes;
    bool displayAnswers;
    bool glxMakes;
    Outcome outcome;
    // The steps taken, in order: e(GL), d(isplay asked), g(LX).
    std::string steps;
};

// GLX is only tried on a display that still answers after EGL failed: on
// one killed under the start it crashes in the GL library instead of failing.
TEST(GLLibraryOrder, GlxOnlyAfterEglFailedOnADisplayThatStillAnswers)
{
    const Case cases[] = {
        { true, true, true, Outcome::kEgl, "e" },
        { true, false, false, Outcome::kEgl, "e" },
        { false, true, true, Outcome::kGlx, "edg" },
        { false, true, false, Outcome::kNeither, "edg" },
        { false, false, true, Outcome::kDisplayGone, "ed" },
    };
    for (const Case& c : cases) {
        std::string taken;
        const Outcome outcome = GLLibraryOrder::run({
            [&] { return taken += 'e', c.eglMakes; },
            [&] { return taken += 'g', c.glxMakes; },
            [&] { return taken += 'd', c.displayAnswers; },
        });
        EXPECT_EQ(outcome, c.outcome) << "steps " << taken;
        EXPECT_EQ(taken, c.steps);
    }
}

} // namespace gl_library_order_test
