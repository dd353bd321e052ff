#pragma once

#include <vector>

// A level meter's segments, driven by a level in dB: the shown level rises at
// once and falls by at most 1.25 dB per update; each segment's value is how
// far the level fills it (0..1).
class LevelMeterModel {
public:
    struct Segment {
        float upper; // dB
        float lower; // dB
        float value = 0.0f;
    };

    static constexpr float kFallPerUpdate = 1.25f; // dB
    static constexpr float kCeiling = 10.0f; // dB

    std::vector<Segment> segments;
    float shownLevel = -99.0f; // dB

    void update(float level);
};
