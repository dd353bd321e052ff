#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Builds RIFF/WAVE files byte by byte for the reader's tests.
namespace wav_bytes {

inline void put16(std::string& s, uint32_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
inline void put64(std::string& s, uint64_t v)
{
    put32(s, static_cast<uint32_t>(v));
    put32(s, static_cast<uint32_t>(v >> 32));
}

// A chunk: id, the given size field (the body's size unless told), body and
// a pad byte after an odd body.
inline std::string chunk(const std::string& id, const std::string& body, int64_t sizeField = -1)
{
    std::string s = id;
    put32(s, sizeField < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(sizeField));
    s += body;
    if (body.size() & 1)
        s.push_back('\0');
    return s;
}

inline std::string fmt(uint32_t channels, uint32_t rate, uint32_t bits, int64_t blockAlign = -1, uint32_t tag = 1)
{
    std::string b;
    const uint32_t align = blockAlign < 0 ? channels * ((bits + 7) / 8) : static_cast<uint32_t>(blockAlign);
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * align);
    put16(b, align);
    put16(b, bits);
    return chunk("fmt ", b);
}

// "smpl" with the given loop count field and records of (start, end).
inline std::string smpl(uint32_t loopCountField, const std::vector<std::pair<uint32_t, uint32_t>>& loops)
{
    std::string b(28, '\0');
    put32(b, loopCountField);
    put32(b, 0);
    for (auto [start, end] : loops) {
        put32(b, 0);
        put32(b, 0);
        put32(b, start);
        put32(b, end);
        put32(b, 0);
        put32(b, 0);
    }
    return chunk("smpl", b);
}

inline std::string acid(uint32_t beats, uint8_t root)
{
    std::string b;
    put32(b, 0);
    put16(b, root);
    put16(b, 0x8000);
    put32(b, 0);
    put32(b, beats);
    put16(b, 4);
    put16(b, 4);
    put32(b, 0);
    return chunk("acid", b);
}

// "strc" of 24-byte records holding the positions; countField overrides the count.
inline std::string strc(const std::vector<int64_t>& positions, int64_t countField = -1)
{
    std::string b;
    put32(b, 28); // head data length
    put32(b, countField < 0 ? static_cast<uint32_t>(positions.size()) : static_cast<uint32_t>(countField));
    b += std::string(20, '\0');
    for (int64_t p : positions) {
        put32(b, 0);
        put64(b, static_cast<uint64_t>(p));
        put64(b, 0);
        put32(b, 0);
    }
    return chunk("strc", b);
}

inline std::string data16(const std::vector<int16_t>& samples)
{
    std::string b;
    for (int16_t v : samples)
        put16(b, static_cast<uint16_t>(v));
    return chunk("data", b);
}

// "RIFF", size of what follows (unless told), "WAVE" and the chunks.
inline std::string riff(const std::string& chunks, int64_t sizeField = -1)
{
    std::string s = "RIFF";
    put32(s, sizeField < 0 ? static_cast<uint32_t>(chunks.size() + 4) : static_cast<uint32_t>(sizeField));
    return s + "WAVE" + chunks;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace wav_bytes
