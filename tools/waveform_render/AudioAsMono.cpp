/*
 * Decodes a file chunk by chunk through the system's decoder and appends the average of both
 * channels to one list of floats.
 */
#include "AudioAsMono.h"

#include <cstdint>
#include <cstdio>

#include "core/media/AudioFileDecoder.h"

bool readAudioAsMono(const std::string& path, std::vector<float>& samples)
{
    zo::kesk::AudioFileDecoder decoder;
    if (!decoder.Open(path) || !decoder.SetOutputFormat()) {
        std::fprintf(stderr, "%s: not an audio file this system can read\n", path.c_str());
        return false;
    }
    constexpr int64_t kChunk = 16384;
    std::vector<int16_t> left(kChunk), right(kChunk);
    samples.clear();
    for (;;) {
        const int64_t frames = decoder.Read(left.data(), right.data(), kChunk);
        if (frames < 0) {
            std::fprintf(stderr, "%s: decoding failed\n", path.c_str());
            return false;
        }
        // Zero frames marks the end of the audio; a negative count is a failure, which leaves the
        // samples decoded so far in the list.
        if (frames == 0) {
            return true;
        }
        for (int64_t i = 0; i < frames; ++i) {
            samples.push_back(0.5f * left[i] + 0.5f * right[i]);
        }
    }
}
