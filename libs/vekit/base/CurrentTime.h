#pragma once

namespace zo::vekit {

// The wall-clock time of day in seconds, with microsecond resolution; for
// touch timing (presses, holds, double taps, flicks, momentum).
double currentTime();

// Tests may put a clock of their own in place of the wall clock; a null
// source restores it. Install the same source with UIAnimationClock so that
// widget timing and animations advance together.
using CurrentTimeSource = double (*)();
void setCurrentTimeSource(CurrentTimeSource source);

} // namespace zo::vekit
