/*
 * Checks that a new gain target reaches interleaved samples as a frame-by-frame ramp over one
 * buffer, and that targets outside 0 to 1 are limited when set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/SoftwareOutputGain.h"

namespace {

using zo::platform::audio::SoftwareOutputGain;

std::vector<float> ones(int frames, int channels)
{
    return std::vector<float>(static_cast<size_t>(frames * channels), 1.0f);
}

TEST(SoftwareOutputGainTest, RampsAcrossOneBufferThenHolds)
{
    SoftwareOutputGain gain;
    std::vector<float> buffer = ones(4, 2);
    gain.apply(buffer.data(), 4, 2);
    EXPECT_EQ(buffer, ones(4, 2)) << "unity by default";

    gain.setTarget(0.5f);
    buffer = ones(4, 2);
    gain.apply(buffer.data(), 4, 2);
    // From 1.0 to 0.5 in four steps, both channels alike: no jump.
    const std::vector<float> ramp { 0.875f, 0.875f, 0.75f, 0.75f, 0.625f, 0.625f, 0.5f, 0.5f };
    // Each frame moves by (0.5 - 1.0) / 4 = -0.125, and these values are exact in binary, so no
    // tolerance is needed.
    EXPECT_EQ(buffer, ramp);
    buffer = ones(4, 2);
    // No new target was set, so the gain reached by the previous call must carry over without a
    // second ramp.
    gain.apply(buffer.data(), 4, 2);
    EXPECT_EQ(buffer, std::vector<float>(8, 0.5f));
}

TEST(SoftwareOutputGainTest, TargetIsClampedToSilenceAndUnity)
{
    SoftwareOutputGain gain;
    // NaN compares false with both bounds, so it has its own row and must end as silence.
    for (const auto& [asked, kept] :
        std::vector<std::pair<float, float>> { { 1.7f, 1.0f }, { -0.2f, 0.0f }, { NAN, 0.0f }, { 0.3f, 0.3f } }) {
        gain.setTarget(asked);
        EXPECT_EQ(gain.target(), kept) << asked;
    }
}

} // namespace
