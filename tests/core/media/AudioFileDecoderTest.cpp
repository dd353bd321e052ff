#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "core/media/AudioFileDecoder.h"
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
