#include <gtest/gtest.h>
#include <initializer_list>

#include "core/analysis/TapTempo.h"

using zo::kesk::TapTempo;

namespace {

float bpmOf(std::initializer_list<float> taps)
{
    TapTempo tempo;
    for (float t : taps)
        tempo.addTap(t);
    return tempo.getBPM();
}

} // namespace

TEST(TapTempo, TableOfTaps)
{
    const struct {
        std::initializer_list<float> taps;
        float bpm;
    } cases[] = {
        { { 0.0f, 0.5f, 1.0f, 1.5f }, 120.0f },
        { { 0.0f, 0.4f, 1.0f }, 120.0f }, // only the ends and the count matter
        { { 0.0f, 1.5f }, 40.0f }, // a gap of exactly 1.5 s keeps the series
        { { 0.0f, 0.5f, 2.1f }, 0.0f }, // 1.6 s starts a new series of one tap
        { { 5.0f, 5.5f, 3.0f, 3.5f }, 120.0f }, // a tap back in time starts over
        { { 2.0f, 2.0f }, 0.0f }, // no time between two taps
        { { 1.0f }, 0.0f },
        { {}, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(bpmOf(c.taps), c.bpm);
    TapTempo tempo;
    tempo.addTap(0.0f);
    tempo.addTap(0.5f);
    tempo.clear();
    EXPECT_EQ(tempo.getBPM(), 0.0f);
    EXPECT_TRUE(tempo.taps().empty());
}
