#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/dsp/LevelKeeper.h"

using zo::kesk::LevelKeeper;

namespace {

constexpr int kRate = 44100;
constexpr size_t kFrames = 44000; // whole pieces of 500
constexpr size_t kKick = 22050; // the kick's first frame

// A held 330 Hz tone with a 60 Hz kick from kKick on (exponential decay).
std::vector<float> music()
{
    std::vector<float> x(kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        x[i] = static_cast<float>(3000.0 * std::sin(2 * M_PI * 330.0 * t));
        if (i >= kKick) {
            const double since = static_cast<double>(i - kKick) / kRate;
            x[i] += static_cast<float>(9000.0 * std::exp(-since * 20.0) * std::sin(2 * M_PI * 60.0 * since));
        }
    }
    return x;
}

// Feeds input and stretched (of equal length, rate 1, no delay) through a
// keeper in pieces of 500 frames, as a stretcher hands them on.
std::vector<float> kept(const std::vector<float>& input, const std::vector<float>& stretched)
{
    LevelKeeper keeper(1);
    keeper.reset(0.0, 0.0, 1.0);
    std::vector<float> out;
    std::vector<float> piece(500);
    for (size_t at = 0; at < input.size(); at += 500) {
        const float* in[1] = { input.data() + at };
        keeper.noteInput(in, 500);
        const float* stretchedPiece[1] = { stretched.data() + at };
        keeper.push(stretchedPiece, 500);
        float* o[1] = { piece.data() };
        const size_t n = keeper.pop(o, 500);
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<long>(n));
    }
    return out;
}

double energy(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return sum;
}

} // namespace

// A stretch that kept every level passes bit for bit: the keeper only ever
// raises what the stretcher made quieter.
TEST(LevelKeeper, PassesAStretchThatKeptTheLevelUnchanged)
{
    const std::vector<float> x = music();
    const std::vector<float> out = kept(x, x);
    ASSERT_GT(out.size(), kFrames - 2000);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], x[i]) << i;
}

// A stretch that softened the kick's first 10 ms (to half its amplitude, as
// a short analysis window does) gets the attack's level back over the 50 ms
// around it, while the tone well before the kick stays as it was.
TEST(LevelKeeper, GivesASoftenedAttackItsLevelBack)
{
    const std::vector<float> x = music();
    std::vector<float> softened = x;
    for (size_t i = kKick; i < kKick + 441; ++i)
        softened[i] = 0.5f * (x[i] - static_cast<float>(3000.0 * std::sin(2 * M_PI * 330.0 * i / kRate)))
            + static_cast<float>(3000.0 * std::sin(2 * M_PI * 330.0 * i / kRate));
    const std::vector<float> out = kept(x, softened);
    ASSERT_GT(out.size(), kKick + 4000);
    const auto db = [&](const std::vector<float>& y, size_t from, size_t to) {
        return 10.0 * std::log10(energy(y, from, to) / energy(x, from, to));
    };
    // The 50 ms window opening 35 ms before the kick.
    const size_t from = kKick - 1544, to = kKick + 661;
    ASSERT_LT(db(softened, from, to), -1.5) << "the fixture softens too little to show anything";
    EXPECT_NEAR(db(out, from, to), 0.0, 1.0) << "softened: " << db(softened, from, to) << " dB";
    for (size_t i = 0; i < kKick - 2000; ++i)
        ASSERT_EQ(out[i], x[i]) << i;
}

// A held tone that came out 1.5 dB low for a while (a stretcher's phases
// drifting) gets its level back there, and is left alone where it was right.
TEST(LevelKeeper, GivesAHeldToneItsLevelBack)
{
    std::vector<float> x(kFrames), dipped(kFrames);
    const size_t dipFrom = 11025, dipTo = 22050;
    for (size_t i = 0; i < kFrames; ++i) {
        x[i] = static_cast<float>(3000.0 * std::sin(2 * M_PI * 110.0 * static_cast<double>(i) / kRate));
        dipped[i] = i >= dipFrom && i < dipTo ? x[i] * 0.84f : x[i];
    }
    const std::vector<float> out = kept(x, dipped);
    ASSERT_GT(out.size(), dipTo + 4000);
    for (size_t from = dipFrom + 2205; from + 2205 <= dipTo - 2205; from += 2205) {
        const double db = 10.0 * std::log10(energy(out, from, from + 2205) / energy(x, from, from + 2205));
        EXPECT_NEAR(db, 0.0, 0.2) << "the 50 ms from " << from;
    }
    for (size_t i = 0; i < dipFrom - 2000; ++i)
        ASSERT_EQ(out[i], x[i]) << i;
}
