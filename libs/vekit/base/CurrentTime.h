#pragma once

namespace zo::vekit {

// The wall-clock time of day in seconds, with microsecond resolution; for
// animations and touch timing.
double currentTime();

} // namespace zo::vekit
