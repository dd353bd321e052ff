/*
 * Serves the animation time base from one process-wide function pointer, falling back to the
 * system's monotonic clock whenever that pointer is null.
 */
#include "vekit/ui/UIAnimationClock.h"

#include <ctime>

namespace zo::vekit {

namespace {

UIAnimationClock::Source g_source = nullptr;

} // namespace

double UIAnimationClock::now()
{
    if (g_source) {
        return g_source();
    }
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void UIAnimationClock::setSource(Source source)
{
    g_source = source;
}

} // namespace zo::vekit
