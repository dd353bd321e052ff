#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zo::kesk {

// Finds, in one pass over the data of a multipart body, a short byte string
// H that the data does not contain; its hexadecimal text is the segment id
// that the body's boundary carries. H starts as "A"; whenever H is seen in
// the data, the following bytes strike tokens (A-Z, 0-9) off a set until one
// is left, which then extends H.
struct SegmentHash {
    static constexpr uint32_t kMaxHashLength = 256;

    uint8_t m_hash[kMaxHashLength] {};
    uint32_t m_hashLength = 0;
    uint8_t m_rollingBuffer[kMaxHashLength + 1] {}; // the last hashLength bytes scanned
    uint32_t m_rollingBufferLength = 0; // always the hash length minus one
    bool m_viableTokens[256] {}; // tokens still allowed to extend H
    uint32_t m_viableTokenCount = 0;
    char m_outputBuffer[2 * kMaxHashLength + 1] {};
    bool m_searchingForViableToken = false;

    SegmentHash() { reset(); }
    void reset();
    void addByte(uint8_t byte);
    void addBytes(const uint8_t* bytes, size_t count);
    // Appends the smallest token left (or '0' when no search is open).
    void finish();
    // Two upper-case hexadecimal digits per byte of H.
    std::string hexString();

private:
    void refillTokens();
};

} // namespace zo::kesk
