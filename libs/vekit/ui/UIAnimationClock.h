#pragma once

namespace zo::vekit {

// The time base of item animations: seconds from a monotonic clock with
// nanosecond resolution, so a change of the wall clock never makes an
// animation jump. Tests may put a source of their own in its place.
class UIAnimationClock {
public:
    using Source = double (*)();

    static double now();
    // A null source restores the monotonic clock.
    static void setSource(Source source);
};

} // namespace zo::vekit
