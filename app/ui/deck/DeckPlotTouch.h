#pragma once

#include <array>
#include <cstdint>

#include "vekit/base/UIPoint.h"

namespace zo::kesk {

// A finger on a deck's scrolling waveform (id 0: free). Velocities are
// horizontal, points per second, sampled once a frame.
struct DeckPlotTouch {
    int id = 0;
    zo::vekit::UIPoint start;
    zo::vekit::UIPoint current;
    double lastSampleTime = 0;
    zo::vekit::UIPoint previous;
    std::array<float, 4> velocities {};
    int sampleCount = 0;
    int64_t startTime = 0; // track time under the finger at touch-down, 100-ns
    int64_t lastTime = 0; // at the last accepted move
    bool moved = false;

    bool inUse() const { return id != 0; }
    float averageVelocity() const
    {
        const int n = sampleCount < 4 ? sampleCount : 4;
        if (n == 0) {
            return 0.0f;
        }
        float sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += velocities[static_cast<size_t>(i)];
        }
        return sum / static_cast<float>(n);
    }
};

// A finger on a deck's overview stripe.
struct DeckStripeTouch {
    zo::vekit::UIPoint start;
    zo::vekit::UIPoint current;
    int id = 0;
    double downTime = 0; // wall clock, seconds
    int64_t playheadTime = 0;
    bool onViewport = false;

    bool inUse() const { return id != 0; }
};

} // namespace zo::kesk
