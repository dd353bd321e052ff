#pragma once

#include <string>

// A track file in the form the deck's streamer reads: the file itself when
// it is a PCM WAV file, else a 16-bit 44100 Hz stereo copy decoded (from any
// format the decoder reads) into a private temporary folder that goes with
// the object.
class DecodedInput {
public:
    DecodedInput() = default;
    ~DecodedInput();
    DecodedInput(const DecodedInput&) = delete;
    DecodedInput& operator=(const DecodedInput&) = delete;

    // False, with one line on stderr, when the file cannot be read or decoded.
    bool open(const std::string& path);
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_folder; // the temporary folder, when decoded
};
