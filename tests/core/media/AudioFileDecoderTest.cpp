#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "core/media/AudioFileDecoder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using testing_support::ScratchFolder;

using zo::kesk::AudioFileDecoder;

namespace {

struct Decoded {
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    int16_t peak() const { return left.empty() ? 0 : *std::max_element(left.begin(), left.end()); }
};

// Everything an opened decoder delivers, read in blocks of 4096 frames.
Decoded decodeAll(AudioFileDecoder& decoder)
{
    Decoded decoded;
    std::vector<int16_t> left(4096), right(4096);
    for (int64_t got; (got = decoder.Read(left.data(), right.data(), 4096)) > 0;) {
        decoded.left.insert(decoded.left.end(), left.begin(), left.begin() + got);
        decoded.right.insert(decoded.right.end(), right.begin(), right.begin() + got);
    }
    return decoded;
}

} // namespace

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
    const Decoded decoded = decodeAll(decoder);
    EXPECT_NEAR(static_cast<double>(decoded.left.size()), 44100.0, 64.0);
    EXPECT_EQ(decoded.left, decoded.right); // mono on both channels
    EXPECT_NEAR(decoded.peak(), 16384, 600);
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

// A music file's name is text from outside: the decoders' log line that
// names it escapes a line feed in it rather than forging a line.
TEST(AudioFileDecoder, ItsLogLinesEscapeTheFileName)
{
    ScratchFolder dir;
    const std::string path = dir.write("claims\nforged.wav", wavClaiming(7999, 4));
    testing_support::LogCapture log;
    AudioFileDecoder decoder;
    EXPECT_FALSE(decoder.Open(path) && decoder.SetOutputFormat());
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("claims\\x0aforged.wav claims a sample rate of 7999 Hz"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find('\n'), lines[0].size() - 1) << lines[0];
}

namespace {

uint32_t oggCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The Ogg Vorbis file with its 30-byte identification header grown by one
// byte (the first page rewritten with its checksum): FFmpeg refuses its
// header page, libvorbisfile reads past the byte.
std::string withLongerIdentificationHeader(const std::string& ogg)
{
    if (ogg.size() < 58 || ogg.compare(0, 4, "OggS") != 0 || ogg[26] != 1 || ogg[27] != 30)
        return {};
    std::string page = ogg.substr(0, 27) + static_cast<char>(31) + ogg.substr(28, 30) + '\0';
    page.replace(22, 4, 4, '\0');
    const uint32_t crc = oggCrc(page);
    for (int i = 0; i < 4; ++i)
        page[static_cast<size_t>(22 + i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    return page + ogg.substr(58);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

TEST(AudioFileDecoder, DecodesOggVorbisThatFfmpegRefusesThroughVorbisfile)
{
    ScratchFolder dir;
    const std::string wav = dir / "tone.wav";
    const std::string ogg = dir / "tone.ogg";
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -b 16 " + wav + " synth 48000s sine 440 vol 0.5").c_str()), 0);
    ASSERT_EQ(std::system(("oggenc -Q -o " + ogg + " " + wav).c_str()), 0);
    const std::string padded = withLongerIdentificationHeader(readFile(ogg));
    ASSERT_FALSE(padded.empty());
    const std::string path = dir.write("padded.ogg", padded);
    // The fixture is one FFmpeg cannot open ("Header processing failed").
    EXPECT_NE(std::system(("ffmpeg -nostdin -v quiet -i " + path + " -f null - 2>/dev/null").c_str()), 0);

    AudioFileDecoder decoder;
    ASSERT_TRUE(decoder.Open(path));
    ASSERT_TRUE(decoder.SetOutputFormat());
    EXPECT_EQ(decoder.SourceSampleRate(), 48000);
    EXPECT_EQ(decoder.SourceChannels(), 2);
    EXPECT_EQ(decoder.SourceFrames(), 48000);
    const Decoded decoded = decodeAll(decoder);
    EXPECT_NEAR(static_cast<double>(decoded.left.size()), 44100.0, 64.0);
    EXPECT_NEAR(decoded.peak(), 16384, 800);

    // Cut inside its setup header, no decoder opens it.
    EXPECT_FALSE(decoder.Open(dir.write("cut.ogg", padded.substr(0, 200))));
    EXPECT_EQ(decoder.Read(nullptr, nullptr, 10), -1);
}
