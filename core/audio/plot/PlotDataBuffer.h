#pragma once

#include <cstdint>
#include <vector>

namespace zo::kesk {

// The views' record into which the plot streamer writes one maximum and one
// minimum per requested point (plot values / 32768).
struct PlotDataBuffer {
    std::vector<float> maxima;
    std::vector<float> minima;
    // The views' own value; the streamer leaves it alone.
    int64_t viewValue = 0;
};

} // namespace zo::kesk
