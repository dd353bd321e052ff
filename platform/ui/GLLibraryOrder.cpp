/*
 * Runs the steps in turn and stops at the first that settles the outcome, so a dead display never
 * reaches GLX.
 */
#include "platform/ui/GLLibraryOrder.h"

namespace zo::platform::ui {

GLLibraryOrder::Outcome GLLibraryOrder::run(const Steps& steps)
{
    if (steps.throughEgl())
        return Outcome::kEgl;
    if (!steps.displayAnswers())
        return Outcome::kDisplayGone;
    return steps.throughGlx() ? Outcome::kGlx : Outcome::kNeither;
}

} // namespace zo::platform::ui
