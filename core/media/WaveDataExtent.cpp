/*
 * Finds how much audio a WAV file claims and how much it contains by walking its chunks from byte
 * 12 up to the data chunk. The rate and frame size come from the fmt chunk, the claimed length
 * from the data chunk's size, and the held length from where the file ends. The caller's extent is
 * written only on success.
 */
#include "core/media/WaveDataExtent.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace zo::kesk {

namespace {

uint32_t littleEndian32(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t littleEndian16(const unsigned char* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

} // namespace

bool WaveDataExtent::read(const std::string& path, WaveDataExtent& extent)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const auto fileSize = static_cast<int64_t>(file.tellg());
    file.seekg(0);
    std::array<unsigned char, 12> riff {};
    if (!file.read(reinterpret_cast<char*>(riff.data()), riff.size())
        || !std::equal(riff.begin(), riff.begin() + 4, "RIFF") || !std::equal(riff.begin() + 8, riff.end(), "WAVE"))
        return false;
    WaveDataExtent found;
    int64_t chunkStart = 12;
    while (chunkStart + 8 <= fileSize) {
        std::array<unsigned char, 8> header {};
        file.seekg(chunkStart);
        if (!file.read(reinterpret_cast<char*>(header.data()), header.size()))
            return false;
        // Kept in 64 bits, so a size near 4 GiB cannot overflow the sums below.
        const int64_t size = littleEndian32(header.data() + 4);
        const int64_t body = chunkStart + 8;
        if (std::equal(header.begin(), header.begin() + 4, "fmt ")) {
            std::array<unsigned char, 16> format {};
            if (size < 16 || !file.read(reinterpret_cast<char*>(format.data()), format.size()))
                return false;
            found.sampleRate = static_cast<int32_t>(littleEndian32(format.data() + 4));
            found.bytesPerFrame = littleEndian16(format.data() + 12);
        } else if (std::equal(header.begin(), header.begin() + 4, "data")) {
            // Also stops a data chunk that comes before fmt, and keeps the divisions below from
            // dividing by zero.
            if (found.sampleRate <= 0 || found.bytesPerFrame <= 0)
                return false;
            // With 4-byte frames, a stated size of 4000 and 2000 bytes left, 1000 frames are
            // stated and 500 held; a partial last frame is not counted.
            found.statedFrames = size / found.bytesPerFrame;
            found.heldFrames = std::min(size, fileSize - body) / found.bytesPerFrame;
            extent = found;
            return true;
        }
        chunkStart = body + size + (size & 1); // chunks are padded to even sizes
    }
    return false;
}

} // namespace zo::kesk
