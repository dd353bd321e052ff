#pragma once

#include <cstdint>

namespace zo::vekit {

// A count of steps of work done, which a watchdog compares between its looks
// to tell a slow end from a stuck one: the main loop's turns and the steps of
// its end, the file writer's finished writes, the catalog's text as it grows.
// Any thread, the audio thread excepted; no lock, no allocation.
class ProgressBeat {
public:
    static void beat();
    static std::uint64_t count();
};

} // namespace zo::vekit
