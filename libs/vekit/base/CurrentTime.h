#pragma once

namespace zo::vekit {

// The wall-clock time of day in seconds, with microsecond resolution; for
// animations and touch timing.
double currentTime();

// Puts a clock of the caller's in place of the wall clock (tests step it by
// hand); a null source restores the wall clock. Main thread only.
using CurrentTimeSource = double (*)();
void setCurrentTimeSource(CurrentTimeSource source);

} // namespace zo::vekit
