/*
 * Synthesises chords, noise and silence at 22050 Hz, streams them through a KeyDetector in blocks
 * and checks the key index it reports, where -1 means no key. The last two tests skip the audio
 * and hand correlation values straight to decide, so its choice between major and minor can be
 * checked alone.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <vector>

#include "core/analysis/KeyDetector.h"

using daz::dsp::KeyDetector;

namespace {

constexpr float kDetectorRate = 22050.0f;

float noteHz(int midi)
{
    // Equal temperament from note 69 at 440 Hz: note 57 is 12 semitones lower, so 220 Hz.
    return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f);
}

// Sustained notes (with two octaves of each) at 22050 Hz, seconds long.
std::vector<float> chord(std::initializer_list<int> notes, float seconds, float level)
{
    std::vector<float> out(static_cast<size_t>(seconds * kDetectorRate));
    for (size_t i = 0; i < out.size(); ++i) {
        // Time is kept in double so that the phase stays accurate over 30 seconds.
        const double t = static_cast<double>(i) / kDetectorRate;
        double v = 0.0;
        for (int n : notes)
            for (int octave : { -12, 0, 12 })
                v += std::sin(2.0 * M_PI * noteHz(n + octave) * t);
        // A triad sums nine sines, so level 0.05 peaks at no more than 0.45.
        out[i] = static_cast<float>(v) * level;
    }
    return out;
}

int32_t detect(const std::vector<float>& audio)
{
    KeyDetector detector;
    // The length is given in samples at 44100 Hz, twice the number actually fed at 22050 Hz.
    detector.configure(static_cast<uint64_t>(audio.size()) * 2, 44100.0f, 0.5f);
    for (size_t at = 0; at < audio.size(); at += 4096)
        detector.process(audio.data() + at, static_cast<uint32_t>(std::min<size_t>(4096, audio.size() - at)));
    return detector.result();
}

} // namespace

// Only the wheel position is asserted, so any key index that maps to 7 passes; the printed key
// shows which one it was.
TEST(KeyDetector, CMajorTriadLandsOnItsWheelPosition)
{
    const int32_t key = detect(chord({ 60, 64, 67 }, 30.0f, 0.05f));
    std::printf("C major triad: key %d\n", key);
    EXPECT_EQ(KeyDetector::wheelPosition(key), 7) << key;
}

TEST(KeyDetector, AMinorTriadLandsOnTheSamePosition)
{
    const int32_t key = detect(chord({ 57, 60, 64 }, 30.0f, 0.05f));
    std::printf("A minor triad: key %d\n", key);
    EXPECT_EQ(KeyDetector::wheelPosition(key), 7) << key;
}

TEST(KeyDetector, ShortOrNearSilentAudioHasNoKey)
{
    EXPECT_EQ(detect(chord({ 60, 64, 67 }, 14.9f, 0.05f)), -1);
    // Mean square below 1e-4 (-40 dB).
    std::mt19937 random(3);
    // Uniform noise of this range has a mean square of 0.01 * 0.01 / 3, about 3.3e-5.
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    std::vector<float> quiet(static_cast<size_t>(60.0f * kDetectorRate));
    for (float& v : quiet)
        v = noise(random);
    EXPECT_EQ(detect(quiet), -1);
    EXPECT_EQ(detect(std::vector<float>(static_cast<size_t>(60.0f * kDetectorRate), 0.0f)), -1);
    KeyDetector unconfigured;
    EXPECT_EQ(unconfigured.result(), -1);
}

TEST(KeyDetector, NegativeCorrelationsEverywhereGiveTwenty)
{
    const std::vector<KeyDetector::Chroma> negative(
        3, KeyDetector::Chroma { -0.2f, -0.1f, -0.3f, -0.1f, -0.2f, -0.1f, -0.4f, -0.1f, -0.2f, -0.1f, -0.3f, -0.1f });
    EXPECT_EQ(KeyDetector::decide(negative, negative, -0.1f, -0.1f, 0.5f), 20);
}

// The minor peak is twice the major one, yet weight 0 must still give the major key. A peak at
// entry 7 returns key 0 or 21, so entry numbers are not key indices.
TEST(KeyDetector, MinorWeightZeroLeavesTheMajorKey)
{
    KeyDetector::Chroma major {};
    major[7] = 1.0f;
    KeyDetector::Chroma minor {};
    minor[7] = 2.0f;
    const std::vector<KeyDetector::Chroma> majorCorr(2, major);
    const std::vector<KeyDetector::Chroma> minorCorr(2, minor);
    EXPECT_EQ(KeyDetector::decide(majorCorr, minorCorr, 1.0f, 2.0f, 0.0f), 0);
    EXPECT_EQ(KeyDetector::decide(majorCorr, minorCorr, 1.0f, 2.0f, 0.5f), 21);
}
