#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "core/analysis/HarmonicChange.h"

using daz::dsp::HarmonicChange;

namespace {

constexpr double kHop = 0.125;
constexpr double kLength = 0.25;

// Frames of a track that holds one triad until change seconds and another
// after it; a frame across the change mixes the two by its overlap.
std::vector<HarmonicChange::Chroma> twoChords(double change, double seconds)
{
    std::vector<HarmonicChange::Chroma> frames;
    for (double start = 0.0; start + kLength <= seconds; start += kHop) {
        const double before = std::clamp((change - start) / kLength, 0.0, 1.0);
        HarmonicChange::Chroma c {};
        for (int pc : { 0, 4, 7 }) // C major
            c[static_cast<size_t>(pc)] += static_cast<float>(before);
        for (int pc : { 7, 11, 2 }) // G major
            c[static_cast<size_t>(pc)] += static_cast<float>(1.0 - before);
        frames.push_back(c);
    }
    return frames;
}

} // namespace

TEST(HarmonicChange, PeaksWhereTheChordChanges)
{
    const HarmonicChange harmony(twoChords(2.0, 4.0), kHop, kLength);
    const float atChange = harmony.at(2.0, 0.5);
    EXPECT_GT(atChange, 0.3f);
    // Within one chord nothing changes; a quarter of a second off the
    // change, part of the other chord is on one side only.
    EXPECT_NEAR(harmony.at(1.0, 0.5), 0.0f, 1e-5f);
    EXPECT_NEAR(harmony.at(3.0, 0.5), 0.0f, 1e-5f);
    EXPECT_LT(harmony.at(1.75, 0.5), atChange);
    EXPECT_LT(harmony.at(2.25, 0.5), atChange);
}

TEST(HarmonicChange, NothingToCompareGivesNoChange)
{
    EXPECT_TRUE(HarmonicChange().empty());
    EXPECT_EQ(HarmonicChange().at(1.0, 0.5), 0.0f);
    const HarmonicChange harmony(twoChords(2.0, 4.0), kHop, kLength);
    // Before the first frame ends, after the last one starts, or no span.
    EXPECT_EQ(harmony.at(0.1, 0.5), 0.0f);
    EXPECT_EQ(harmony.at(10.0, 0.5), 0.0f);
    EXPECT_EQ(harmony.at(2.0, 0.0), 0.0f);
    EXPECT_EQ(harmony.at(std::numeric_limits<double>::quiet_NaN(), 0.5), 0.0f);
    // Silence has no pitch classes to correlate.
    const HarmonicChange silence(std::vector<HarmonicChange::Chroma>(32), kHop, kLength);
    EXPECT_EQ(silence.at(2.0, 0.5), 0.0f);
    // A damaged frame counts as silence rather than spreading NaN.
    std::vector<HarmonicChange::Chroma> damaged = twoChords(2.0, 4.0);
    damaged[3][0] = std::numeric_limits<float>::quiet_NaN();
    const float change = HarmonicChange(damaged, kHop, kLength).at(2.0, 0.5);
    EXPECT_TRUE(std::isfinite(change));
    EXPECT_GT(change, 0.3f);
}
