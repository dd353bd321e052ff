#pragma once

#include <cstdint>
#include <vector>

namespace zo::kesk {

// The views' record into which the plot streamer appends plot values: one
// maximum and one minimum per requested point (the streamer empties both
// lists first). The 64-bit value is the views' own; the streamer leaves it.
struct PlotDataBuffer {
    std::vector<float> maxima;
    std::vector<float> minima;
    int64_t value = 0;
};

} // namespace zo::kesk
