#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// Audio files for tests. Each returns false when the file could not be made.

// A stereo tone (sine at hz) of the given seconds and rate as an MP3 of the
// given bit rate in kbit/s ("128"), with an ID3v2 tag, made by the ffmpeg
// command.
bool makeMp3(
    const std::string& path, double seconds, int rate = 44100, const std::string& kbps = "128", double hz = 440.0);
// A stereo tone as a 16-bit WAV file at 44100 Hz (a 44-byte header, then
// the samples), written here: starting ffmpeg for each one cost a session
// test most of its CPU. Its level and length are ffmpeg's for the same tone:
// a peak of 2896 (-21 dBFS) and round(seconds * 44100) frames.
bool makeWav(const std::string& path, double seconds, double hz = 440.0);
// The frames ffmpeg decodes from path at 44100 Hz stereo; -1 on failure.
int64_t ffmpegDecodedFrames(const std::string& path);
// The whole file as bytes; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
// The file's size in bytes; -1 when it cannot be found.
int64_t fileSize(const std::string& path);

} // namespace testing_support
