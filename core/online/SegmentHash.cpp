/*
 * Grows the byte string H while data streams through addByte or addBytes. A small state machine
 * alternates between comparing the latest bytes with H and, after a match, striking off tokens
 * until one remains to extend H. Call finish once after the last byte, then hexString; reset makes
 * the object ready for another body.
 */
#include "core/online/SegmentHash.h"

#include <cstring>

namespace zo::kesk {

namespace {
// The tokens as the original alphabet text gives them; the repeated '0' counts once.
constexpr const char* kTokenAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890";
} // namespace

void SegmentHash::refillTokens()
{
    std::memset(m_viableTokens, 0, sizeof m_viableTokens);
    m_viableTokenCount = 0;
    for (const char* c = kTokenAlphabet; *c != 0; ++c) {
        // The text has 37 characters but 36 distinct tokens. Counting '0' twice would let addByte
        // strike every token while the count still said one was left, and H would not grow.
        if (!m_viableTokens[static_cast<uint8_t>(*c)]) {
            m_viableTokens[static_cast<uint8_t>(*c)] = true;
            ++m_viableTokenCount;
        }
    }
}

void SegmentHash::reset()
{
    std::memset(m_hash, 0, sizeof m_hash);
    std::memset(m_rollingBuffer, 0, sizeof m_rollingBuffer);
    std::memset(m_outputBuffer, 0, sizeof m_outputBuffer);
    m_searchingForViableToken = false;
    refillTokens();
    m_hash[0] = 'A';
    m_hashLength = 1;
    m_rollingBufferLength = 0;
}

void SegmentHash::addByte(uint8_t byte)
{
    const uint32_t last = m_rollingBufferLength;
    if (last > 0) {
        std::memmove(m_rollingBuffer, m_rollingBuffer + 1, last);
    }
    m_rollingBuffer[last] = byte;
    if (!m_searchingForViableToken) {
        // The byte that completes a match opens the search; striking starts with the byte after
        // it.
        if (std::memcmp(m_rollingBuffer, m_hash, last + 1) == 0) {
            m_searchingForViableToken = true;
        }
    } else if (m_viableTokenCount >= 2) {
        if (m_viableTokens[byte]) {
            m_viableTokens[byte] = false;
            --m_viableTokenCount;
        }
    } else {
        // This branch runs on the byte after the count fell to one, and that byte is not struck.
        // At the length limit H stays as it is, but the search still closes.
        if (m_hashLength < kMaxHashLength) {
            for (int token = 0; token < 256; ++token) {
                if (m_viableTokens[token]) {
                    m_hash[m_hashLength++] = static_cast<uint8_t>(token);
                    ++m_rollingBufferLength;
                    break;
                }
            }
        }
        m_searchingForViableToken = false;
        refillTokens();
    }
}

void SegmentHash::addBytes(const uint8_t* bytes, size_t count)
{
    // The common case: H is one byte and no search is open; skip to its next occurrence.
    size_t i = 0;
    while (i < count) {
        if (m_hashLength == 1 && !m_searchingForViableToken) {
            const void* hit = std::memchr(bytes + i, m_hash[0], count - i);
            if (hit == nullptr) {
                // Leaves the one-byte window as addByte would have left it after the skipped
                // bytes.
                m_rollingBuffer[0] = bytes[count - 1];
                return;
            }
            i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
        }
        addByte(bytes[i++]);
    }
}

void SegmentHash::finish()
{
    // A full H is left unchanged, since another token would be written past m_hash.
    if (m_hashLength >= kMaxHashLength) {
        return;
    }
    for (int token = 0; token < 256; ++token) {
        if (m_viableTokens[token]) {
            m_hash[m_hashLength++] = static_cast<uint8_t>(token);
            ++m_rollingBufferLength;
            return;
        }
    }
}

std::string SegmentHash::hexString()
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < m_hashLength; ++i) {
        m_outputBuffer[2 * i] = kDigits[m_hash[i] >> 4];
        m_outputBuffer[2 * i + 1] = kDigits[m_hash[i] & 0x0F];
    }
    // H of "A0" gives "4130"; a full H of 256 bytes fills 512 digits and leaves room for this
    // zero.
    m_outputBuffer[2 * m_hashLength] = 0;
    return std::string(m_outputBuffer, 2 * m_hashLength);
}

} // namespace zo::kesk
