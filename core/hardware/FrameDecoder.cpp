#include "core/hardware/FrameDecoder.h"

#include <algorithm>
#include <cstring>

namespace ZO::PADO2 {

namespace {

constexpr uint8_t kHeader[3] = { 0x33, 0xC3, 0x00 };
// The shortest frame that carries a report: the header, the two length
// bytes, the type and one byte. A read cut inside a frame this long is
// reported as incomplete; a shorter tail is simply still arriving.
constexpr size_t kSmallestReport = 7;

// How many of the header's bytes start at bytes[0..length): 3 for a
// whole header, less for a prefix cut by the end of the bytes, 0 when
// they differ.
size_t headerMatch(const uint8_t* bytes, size_t length, size_t headerLength)
{
    size_t n = std::min(length, headerLength);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != kHeader[i])
            return 0;
    }
    return n;
}

// Position of the next header (or of a header prefix at the end) after
// from; length when none.
size_t findHeader(const uint8_t* bytes, size_t length, size_t from, size_t headerLength)
{
    for (size_t p = from; p < length; ++p) {
        if (headerMatch(bytes + p, length - p, headerLength) > 0)
            return p;
    }
    return length;
}

// Joins the kept bytes and the read when there are kept bytes.
const uint8_t* join(std::vector<uint8_t>& pending, std::vector<uint8_t>& joined, const uint8_t* bytes, size_t& length)
{
    if (pending.empty())
        return bytes;
    joined.assign(pending.begin(), pending.end());
    joined.insert(joined.end(), bytes, bytes + length);
    pending.clear();
    length = joined.size();
    return joined.data();
}

void keep(std::vector<uint8_t>& pending, const uint8_t* bytes, size_t length)
{
    // The bytes may live in m_joined, never in pending itself (join cleared it).
    pending.assign(bytes, bytes + length);
}

} // namespace

bool FrameDecoder::feed(const uint8_t* bytes, size_t length, const ReportHandler& onReport)
{
    if (bytes == nullptr)
        length = 0;
    const uint8_t* all = join(m_pending, m_joined, bytes, length);
    size_t consumed = 0;
    bool result = decode(all, length, onReport, consumed);
    keep(m_pending, all + consumed, length - consumed);
    return result;
}

bool FrameDecoder::decode(const uint8_t* bytes, size_t length, const ReportHandler& onReport, size_t& consumed)
{
    bool result = true;
    size_t pos = 0;
    while (pos < length) {
        size_t remaining = length - pos;
        size_t matched = headerMatch(bytes + pos, remaining, sizeof(kHeader));
        if (matched == 0) {
            size_t next = findHeader(bytes, length, pos + 1, sizeof(kHeader));
            m_damage.damaged(next - pos);
            pos = next;
            continue;
        }
        if (remaining < kHeaderBytes)
            break; // a header cut by the read: wait for the rest
        size_t lengthField = static_cast<size_t>(bytes[pos + 3]) | (static_cast<size_t>(bytes[pos + 4]) << 8);
        if (lengthField < 1 || kHeaderBytes + lengthField > kMaxFrameBytes) {
            size_t next = findHeader(bytes, length, pos + 1, sizeof(kHeader));
            m_damage.damaged(next - pos);
            pos = next;
            continue;
        }
        size_t frameBytes = kHeaderBytes + lengthField;
        if (remaining < frameBytes) {
            if (remaining >= kSmallestReport)
                result = false;
            break;
        }
        m_damage.intact();
        if (lengthField > 1) {
            if (!onReport(bytes[pos + 5], bytes + pos + 6, lengthField - 1))
                result = false;
        }
        pos += frameBytes;
    }
    consumed = pos;
    return result;
}

bool LegacyFrameDecoder::feed(const uint8_t* bytes, size_t length, const FrameDecoder::ReportHandler& onReport)
{
    if (bytes == nullptr)
        length = 0;
    const uint8_t* all = join(m_pending, m_joined, bytes, length);
    bool result = length >= 3;
    size_t pos = 0;
    while (pos < length) {
        size_t remaining = length - pos;
        size_t matched = headerMatch(all + pos, remaining, 2);
        if (matched == 0) {
            size_t next = findHeader(all, length, pos + 1, 2);
            m_damage.damaged(next - pos);
            result = false;
            pos = next;
            continue;
        }
        if (remaining < 3) {
            result = false;
            break;
        }
        uint8_t type = all[pos + 2];
        size_t payload = type == 0x01 ? kInputPayloadBytes : kOtherPayloadBytes;
        if (remaining < 3 + payload) {
            result = false;
            break;
        }
        m_damage.intact();
        if (!onReport(type, all + pos + 3, payload))
            result = false;
        pos += 3 + payload;
    }
    keep(m_pending, all + pos, length - pos);
    return result;
}

} // namespace ZO::PADO2
