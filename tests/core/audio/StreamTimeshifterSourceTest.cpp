#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "StreamTestFiles.h"
#include "core/audio/stream/StreamBlock.h"
#include "core/audio/stream/StreamTimeshifter.h"
#include "core/audio/stream/WaveFile.h"
#include "tests/support/ScratchFolder.h"

using testing_support::ScratchFolder;

using namespace zo::kesk;
using zo::vekit::String;

// The time-shifter reads its file ahead of what it feeds the stretcher; these
// check that what it feeds is always what the file holds at the time.

namespace {

constexpr float kSourceTestRate = 1.05f;

// Stereo 16-bit sine of the frequency, amplitude 16000.
std::vector<int16_t> sourceTestTone(int64_t frames, double hz)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; ++i)
        s[static_cast<size_t>(i) * 2] = s[static_cast<size_t>(i) * 2 + 1]
            = static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0)));
    return s;
}

// Renders the next block of a run (the first in full, later ones as their
// 2200 new frames) and appends its left channel to out.
void renderSourceTestBlock(StreamTimeshifter& shifter, WaveFile& file, int32_t block, std::vector<int32_t>& out)
{
    const int64_t n = block == 0 ? kStreamBufferFrames : kStreamBlockFrames;
    std::vector<int32_t> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    shifter.Render(file, left.data(), right.data(), n, 3, block, 0, kSourceTestRate);
    out.insert(out.end(), left.begin(), left.end());
}

} // namespace

// A run that goes on after its wave's file was reopened on another track (the
// engine forgets the read-ahead when it closes a file) sounds exactly like one
// handed a separate file object for the new track.
TEST(StreamTimeshifterSource, ReopenedFileIsReadAfresh)
{
    ScratchFolder dir;
    const std::string first = dir / "first.wav";
    const std::string second = dir / "second.wav";
    stream_test::writeWave(first, sourceTestTone(80000, 1000.0));
    stream_test::writeWave(second, sourceTestTone(80000, 1500.0));

    std::vector<int32_t> reopened, separate;
    {
        WaveFile file;
        ASSERT_TRUE(file.Open(String(first)));
        StreamTimeshifter shifter;
        shifter.Setup();
        shifter.Prime(file, 0, kSourceTestRate);
        for (int32_t block = 0; block < 3; ++block)
            renderSourceTestBlock(shifter, file, block, reopened);
        ASSERT_TRUE(file.Open(String(second)));
        shifter.ForgetSource();
        for (int32_t block = 3; block < 10; ++block)
            renderSourceTestBlock(shifter, file, block, reopened);
    }
    {
        WaveFile one, two;
        ASSERT_TRUE(one.Open(String(first)));
        ASSERT_TRUE(two.Open(String(second)));
        StreamTimeshifter shifter;
        shifter.Setup();
        shifter.Prime(one, 0, kSourceTestRate);
        for (int32_t block = 0; block < 3; ++block)
            renderSourceTestBlock(shifter, one, block, separate);
        for (int32_t block = 3; block < 10; ++block)
            renderSourceTestBlock(shifter, two, block, separate);
    }
    ASSERT_EQ(reopened.size(), separate.size());
    EXPECT_TRUE(reopened == separate);
}

// A file still being written (a recording played back while it records)
// gets frames appended after the run has read near its end: the run plays
// them, with no gap of the silence that was past the end before.
TEST(StreamTimeshifterSource, FileBeingWrittenIsReadAsItGrows)
{
    ScratchFolder dir;
    const std::vector<int16_t> tone = sourceTestTone(60000, 1000.0);
    WaveFile file;
    ASSERT_TRUE(file.Create(String(dir / "growing.wav"), 2, true));
    ASSERT_TRUE(file.WriteFrames(tone.data(), 20000));
    ASSERT_TRUE(file.IsWriting());

    StreamTimeshifter shifter;
    shifter.Setup();
    shifter.Prime(file, 0, kSourceTestRate);
    std::vector<int32_t> out;
    int32_t block = 0;
    // Short of the end by more than a block and the stretcher's reach ahead
    // (its latency and the output a kick's handover holds back).
    while (shifter.SourcePosition() < 15000)
        renderSourceTestBlock(shifter, file, block++, out);
    const size_t before = out.size();
    file.Seek(20000);
    ASSERT_TRUE(file.WriteFrames(tone.data() + 40000, 40000));
    for (const int32_t end = block + 8; block < end;)
        renderSourceTestBlock(shifter, file, block++, out);

    // From the run-in on, every 10 ms window of the tone keeps its level (a
    // stretch of silence fed in would show as windows near zero).
    double lowest = 1e30;
    for (size_t from = 4410; from + 441 <= before + 8 * kStreamBlockFrames; from += 441) {
        double sum = 0.0;
        for (size_t i = from; i < from + 441; ++i)
            sum += std::pow(out[i] / 512.0, 2);
        lowest = std::min(lowest, std::sqrt(sum / 441.0));
    }
    EXPECT_GT(lowest, 16000.0 / std::sqrt(2.0) * 0.5);
}
