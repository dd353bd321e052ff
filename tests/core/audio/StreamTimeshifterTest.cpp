#include <cmath>
#include <gtest/gtest.h>

#include "core/audio/stream/StreamBlock.h"
#include "core/audio/stream/StreamTimeshifter.h"
#include "core/audio/stream/WaveFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToneAnalysis.h"

using testing_support::ScratchFolder;

using namespace zo::kesk;
using zo::vekit::String;

namespace {

// A stereo 16-bit file: silence up to silentFrames, then a 1 kHz sine of
// amplitude 16000 up to frames.
std::string writeTone(const ScratchFolder& dir, int64_t frames, int64_t silentFrames = 0)
{
    const std::string path = dir / "tone.wav";
    WaveFile file;
    file.Create(String(path), 2, false);
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    for (int64_t i = silentFrames; i < frames; ++i) {
        const auto v = static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0)));
        samples[static_cast<size_t>(i) * 2] = samples[static_cast<size_t>(i) * 2 + 1] = v;
    }
    file.WriteFrames(samples.data(), frames);
    return path;
}

// Renders blocks from `block` on as the engine chains them: the first block
// in full (2455 frames), each later one as its 2200 new frames.
std::vector<int32_t> renderRun(StreamTimeshifter& shifter, WaveFile& file, int32_t block, float rate, int blocks)
{
    std::vector<int32_t> left(kStreamBufferFrames), right(kStreamBufferFrames), out;
    shifter.Prime(file, block, rate);
    for (int b = 0; b < blocks; ++b) {
        const int64_t n = b == 0 ? kStreamBufferFrames : kStreamBlockFrames;
        shifter.Render(file, left.data(), right.data(), n, 3, block + b, 0, rate);
        // Both channels of the tone are equal and must stay so.
        EXPECT_EQ(left, right) << "block " << block + b;
        out.insert(out.end(), left.begin(), left.begin() + n);
    }
    return out;
}

} // namespace

TEST(StreamTimeshifter, KeepsPitchAndScalesLengthByTheRate)
{
    ScratchFolder dir;
    const int64_t frames = 88200;
    WaveFile file;
    ASSERT_TRUE(file.Open(String(writeTone(dir, frames))));
    StreamTimeshifter shifter;
    shifter.Setup();
    for (float rate : { 0.75f, 1.25f }) {
        SCOPED_TRACE(rate);
        const std::vector<int32_t> out = renderRun(shifter, file, 0, rate, 70);
        const double hz = tone_analysis::dominantFrequency(out, 4096, 32768, 900, 1100);
        EXPECT_NEAR(hz, 1000.0, 20.0);
        const double expected = frames / rate;
        // The end is where the level falls through half the amplitude: the
        // stretcher fades the cut-off tone out over one of its windows.
        EXPECT_NEAR(static_cast<double>(tone_analysis::soundingLength(out, 8000 << 9)), expected, expected * 0.01);
        EXPECT_EQ(shifter.LastBlock(), 69);
        EXPECT_EQ(shifter.Wave(), 3);
        EXPECT_EQ(shifter.Rate(), rate);
    }
}

TEST(StreamTimeshifter, PrimingStartsAtTheBlockWithTheLatencyRemoved)
{
    ScratchFolder dir;
    // Sound begins at source frame 27500 = block 10 x 2200 x 1.25.
    WaveFile file;
    ASSERT_TRUE(file.Open(String(writeTone(dir, 60000, 27500))));
    StreamTimeshifter shifter;
    shifter.Setup();
    const std::vector<int32_t> atTen = renderRun(shifter, file, 10, 1.25f, 1);
    EXPECT_LT(tone_analysis::soundingStart(atTen, 8000 << 9), 64u);
    // One block earlier the sound starts one block (2200 frames) into the output.
    const std::vector<int32_t> atNine = renderRun(shifter, file, 9, 1.25f, 2);
    EXPECT_NEAR(static_cast<double>(tone_analysis::soundingStart(atNine, 8000 << 9)), 2200.0, 64.0);
}

TEST(StreamTimeshifter, ModeChoosesTheCutOff)
{
    ScratchFolder dir;
    WaveFile file;
    ASSERT_TRUE(file.Open(String(writeTone(dir, 4410))));
    StreamTimeshifter shifter;
    shifter.Setup();
    // The stretcher's memory is taken only when a run first needs it.
    EXPECT_FALSE(shifter.HasStretcher());
    struct Row {
        bool mode;
        float rate;
        double cutoff;
    };
    for (const Row& row : { Row { false, 0.7f, 11025.0 }, Row { false, 0.75f, 22050.0 }, Row { false, 1.25f, 22050.0 },
             Row { false, 1.3f, 22050.0 }, Row { false, 1.35f, 11025.0 }, Row { true, 0.5f, 22050.0 } }) {
        shifter.SetMode(row.mode);
        shifter.Prime(file, 0, row.rate);
        EXPECT_EQ(shifter.CutoffFrequency(), row.cutoff) << row.mode << " " << row.rate;
    }
    EXPECT_TRUE(shifter.HasStretcher());
}
