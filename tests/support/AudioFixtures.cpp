/*
 * Makes MP3 and WAV fixtures and measures files by decoded length, content or size. The MP3 and
 * the decoded length come from ffmpeg, run through the shell, so both need it on the PATH; the WAV
 * is built in memory and written in one go. The functions share no state and report failure
 * through what they return.
 */
#include "tests/support/AudioFixtures.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace testing_support {

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Holds the input followed by output options, so it must come before the codec options and the
// output path. The sine source is mono; -ac 2 makes it stereo.
std::string tone(double seconds, int rate, double hz)
{
    return "-f lavfi -i sine=frequency=" + std::to_string(hz) + ":sample_rate=" + std::to_string(rate)
        + ":duration=" + std::to_string(seconds) + " -ac 2 -ar " + std::to_string(rate);
}

} // namespace

bool makeMp3(const std::string& path, double seconds, int rate, const std::string& kbps, double hz)
{
    const std::string command = "ffmpeg -nostdin -v quiet -y " + tone(seconds, rate, hz) + " -c:a libmp3lame -b:a "
        + kbps + "k -id3v2_version 3 -metadata title=Fixture " + quoted(path);
    return std::system(command.c_str()) == 0;
}

bool makeWav(const std::string& path, double seconds, double hz)
{
    constexpr int kRate = 44100;
    constexpr int kChannels = 2;
    constexpr int kBytesPerSample = 2;
    // ffmpeg's sine source (4095) spread over two channels (-3 dB each).
    const double peak = 4095.0 * std::numbers::sqrt2 / 2.0;
    // Rounds to the nearest frame: 0.5 s gives 22050 frames, hence 88200 data bytes.
    const auto frames = static_cast<uint32_t>(std::llround(seconds * kRate));
    const uint32_t dataBytes = frames * kChannels * kBytesPerSample;

    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    const auto text = [&bytes](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    // Writes the low byte first whatever the host's byte order: 44100 (0xAC44) in four bytes
    // becomes 44 AC 00 00.
    const auto le = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    text("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes.
    le(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2); // PCM
    le(kChannels, 2);
    le(kRate, 4);
    le(kRate * kChannels * kBytesPerSample, 4);
    le(kChannels * kBytesPerSample, 2);
    le(8 * kBytesPerSample, 2);
    text("data");
    le(dataBytes, 4);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const double phase = 2.0 * std::numbers::pi * hz * frame / kRate;
        const auto sample = static_cast<int16_t>(std::lround(peak * std::sin(phase)));
        for (int channel = 0; channel < kChannels; ++channel)
            le(static_cast<uint16_t>(sample), kBytesPerSample);
    }

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing first makes a failed buffered write count; a failed open shows here too.
    return static_cast<bool>(file.flush());
}

int64_t ffmpegDecodedFrames(const std::string& path)
{
    const std::string command = "ffmpeg -nostdin -v quiet -i " + quoted(path) + " -f s16le -ac 2 -ar 44100 -";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::array<char, 65536> buffer {};
    int64_t bytes = 0;
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        bytes += static_cast<int64_t>(got);
    }
    // A frame is two 16-bit samples, so 176400 bytes are 44100 frames. When ffmpeg exits with an
    // error, the partial count is dropped.
    return pclose(pipe) == 0 ? bytes / 4 : -1;
}

std::string readFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int64_t fileSize(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

} // namespace testing_support
