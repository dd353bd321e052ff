/*
 * Tries the path as a wave file first and, failing that, decodes it block by block into track.wav
 * in a new temporary folder. The destructor deletes that folder, so a decoded path is good only
 * while the object lives.
 */
#include "DecodedInput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/audio/stream/WaveFile.h"
#include "core/media/AudioFileDecoder.h"

DecodedInput::~DecodedInput()
{
    // Empty when the input was opened directly, so the caller's own file is never removed.
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool DecodedInput::open(const std::string& path)
{
    zo::kesk::WaveFile wave;
    if (wave.Open(zo::vekit::String(path))) {
        m_path = path;
        return true;
    }
    zo::kesk::AudioFileDecoder decoder;
    if (!decoder.Open(path) || !decoder.SetOutputFormat()) {
        std::fprintf(stderr, "cannot decode %s\n", path.c_str());
        return false;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "turnova-deck.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so folder holds the real name afterwards.
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary folder for the decoded %s\n", path.c_str());
        return false;
    }
    // Stored before anything is written, so the destructor also clears up after the failure
    // returns below.
    m_folder = folder;
    m_path = folder + "/track.wav";
    zo::kesk::WaveFile output;
    if (!output.Create(zo::vekit::String(m_path), 2, false)) {
        std::fprintf(stderr, "cannot write %s\n", m_path.c_str());
        return false;
    }
    constexpr int64_t kBlock = 4096;
    std::vector<int16_t> left(kBlock), right(kBlock), interleaved(2 * kBlock);
    for (;;) {
        const int64_t n = decoder.Read(left.data(), right.data(), kBlock);
        if (n < 0) {
            std::fprintf(stderr, "cannot decode %s: a damaged stream\n", path.c_str());
            return false;
        }
        if (n == 0) {
            break;
        }
        for (int64_t i = 0; i < n; ++i) {
            // Frame i takes slots 2i and 2i + 1: frame 3 goes to 6 and 7.
            interleaved[static_cast<size_t>(2 * i)] = left[static_cast<size_t>(i)];
            interleaved[static_cast<size_t>(2 * i + 1)] = right[static_cast<size_t>(i)];
        }
        if (!output.WriteFrames(interleaved.data(), n)) {
            std::fprintf(stderr, "cannot write %s\n", m_path.c_str());
            return false;
        }
    }
    output.WriteHeader();
    return true;
}
