#include "tests/support/AudioFixtures.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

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
    const std::string command
        = "ffmpeg -nostdin -v quiet -y " + tone(seconds, 44100, hz) + " -c:a pcm_s16le " + quoted(path);
    return std::system(command.c_str()) == 0;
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
