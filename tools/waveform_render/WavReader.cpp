/*
 * Loads a whole WAV file into memory, walks its chunks and turns the first data chunk into mono
 * floats in 16-bit scale. The format chunk has to come before the data chunk, because its fields
 * decide how the samples are decoded. Chunks of other kinds are stepped over, and nothing after
 * the audio is looked at.
 */
#include "WavReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

uint32_t le32(const uint8_t* p)
{
    // The top byte is widened to unsigned first, since shifting 0x80 or more by 24 would overflow
    // a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

bool readWavAsMono(const std::string& path, std::vector<float>& samples, int& sampleRate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields no bytes and is turned away here too.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0
        || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        std::fprintf(stderr, "%s: not a RIFF/WAVE file\n", path.c_str());
        return false;
    }
    int format = 0;
    int channels = 0;
    int bits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = le32(bytes.data() + at + 4);
        const size_t body = at + 8;
        // Compared by subtraction, which cannot wrap: the loop condition ensures body is at most
        // the file's size.
        if (size > bytes.size() - body) {
            std::fprintf(stderr, "%s: chunk runs past the end of the file\n", path.c_str());
            return false;
        }
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format = le16(bytes.data() + body);
            channels = le16(bytes.data() + body + 2);
            sampleRate = static_cast<int>(le32(bytes.data() + body + 4));
            bits = le16(bytes.data() + body + 14);
            if (format == 0xfffe && size >= 26) {
                format = le16(bytes.data() + body + 24); // the extensible format's sub-format
            }
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            const bool pcm16 = format == 1 && bits == 16;
            const bool float32 = format == 3 && bits == 32;
            // channels is still 0 if no format chunk came first, so such a file is refused here.
            if (channels < 1 || (!pcm16 && !float32)) {
                std::fprintf(stderr, "%s: only 16-bit PCM or 32-bit float audio is read\n", path.c_str());
                return false;
            }
            const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
            // Rounds down, dropping an incomplete last frame: 10 bytes of 16-bit stereo make 2
            // frames.
            const size_t frames = size / frameBytes;
            samples.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                const uint8_t* frame = bytes.data() + body + i * frameBytes;
                float values[2] = {};
                for (int c = 0; c < 2; ++c) {
                    // Mono reads its one channel twice, so the halves add up to the sample itself;
                    // channels past the second are ignored.
                    const uint8_t* p = frame + static_cast<size_t>(std::min(c, channels - 1)) * (bits / 8);
                    if (pcm16) {
                        values[c] = static_cast<float>(static_cast<int16_t>(le16(p)));
                    } else {
                        float f = 0;
                        std::memcpy(&f, p, 4);
                        values[c] = f * 32768.0f;
                    }
                }
                samples[i] = values[0] * 0.5f + values[1] * 0.5f;
            }
            return true;
        }
        // Chunks are padded to even length: one of 5 bytes with its body at 20 puts the next at
        // 26.
        at = body + size + (size & 1);
    }
    std::fprintf(stderr, "%s: no audio data\n", path.c_str());
    return false;
}
