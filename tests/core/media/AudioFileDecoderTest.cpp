#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/media/AudioFileDecoder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using testing_support::ScratchFolder;

using zo::kesk::AudioFileDecoder;

TEST(AudioFileDecoder, DecodesFlacAt48kTo44100Stereo)
{
    ScratchFolder dir;
    const std::string path = dir / "tone.flac";
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 " + path + " synth 48000s sine 440 vol 0.5").c_str()), 0);
    AudioFileDecoder decoder;
    ASSERT_TRUE(decoder.Open(path));
    ASSERT_TRUE(decoder.SetOutputFormat());
    EXPECT_EQ(decoder.SourceSampleRate(), 48000);
    EXPECT_EQ(decoder.SourceChannels(), 1);
    EXPECT_EQ(decoder.SourceFrames(), 48000);
    std::vector<int16_t> left(50000), right(50000);
    int64_t total = 0;
    for (int64_t got; (got = decoder.Read(left.data() + total, right.data() + total, 4096)) > 0;)
        total += got;
    EXPECT_NEAR(static_cast<double>(total), 44100.0, 64.0);
    EXPECT_EQ(left, right); // mono on both channels
    int16_t peak = 0;
    for (int64_t i = 0; i < total; ++i)
        peak = std::max<int16_t>(peak, left[i]);
    EXPECT_NEAR(peak, 16384, 600);
}

TEST(AudioFileDecoder, RefusesMissingCorruptAndSilentContainers)
{
    ScratchFolder dir;
    AudioFileDecoder decoder;
    EXPECT_FALSE(decoder.Open(dir / "missing.mp3"));
    EXPECT_FALSE(decoder.Open(dir.write("junk.mp3", std::string(3000, '\x5a'))));
    EXPECT_FALSE(decoder.Open(dir.write("empty.flac", "")));
    EXPECT_EQ(decoder.Read(nullptr, nullptr, 10), -1);
}

namespace {

// A 16-bit stereo PCM WAV of frames silent frames that declares rate.
std::string wavClaiming(uint32_t rate, uint32_t frames)
{
    auto le = [](std::string& b, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string b = "RIFF";
    le(b, 36 + frames * 4, 4);
    b += "WAVEfmt ";
    le(b, 16, 4);
    le(b, 1, 2);
    le(b, 2, 2);
    le(b, rate, 4);
    le(b, rate * 4, 4);
    le(b, 4, 2);
    le(b, 16, 2);
    b += "data";
    le(b, frames * 4, 4);
    return b + std::string(frames * 4, '\0');
}

} // namespace

// The resampler sizes its filters by the rate a file declares: a 61-byte
// file claiming about 1 GHz once cost a gigabyte and twelve seconds.
TEST(AudioFileDecoder, RefusesSampleRatesOutsideWhatRecordingsUse)
{
    struct Row {
        uint32_t rate;
        bool opens;
    };
    const Row rows[] = { { 8000, true }, { 384000, true }, { 7999, false }, { 384001, false }, { 1000000000, false } };
    ScratchFolder dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        const std::string path = dir.write("claims.wav", wavClaiming(row.rate, 4));
        testing_support::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        AudioFileDecoder decoder;
        const bool opened = decoder.Open(path) && decoder.SetOutputFormat();
        EXPECT_EQ(opened, row.opens);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(
            log.count(path + " claims a sample rate of " + std::to_string(row.rate) + " Hz, outside 8000..384000 Hz"),
            row.opens ? 0 : 1);
    }
}
