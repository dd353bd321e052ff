#pragma once

namespace zo::vekit {

// The CPU time the calling thread has used, in seconds: what a frame cost
// of its own, apart from the time it waited for a core. Tests may put a
// source of their own in its place.
class ThreadCpuClock {
public:
    using Source = double (*)();

    static double now();
    // A null source restores the thread's own clock.
    static void setSource(Source source);
};

} // namespace zo::vekit
