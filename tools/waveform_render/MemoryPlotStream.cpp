/*
 * Serves byte ranges of one in-memory buffer as either plot units or stripe records; the flag
 * given at construction decides which of the two read methods answers, and the other returns
 * false.
 */
#include "MemoryPlotStream.h"

#include <algorithm>
#include <cstring>

MemoryPlotStream::MemoryPlotStream(std::vector<uint8_t> bytes, bool stripe, int64_t samples, int64_t rate)
    : m_bytes(std::move(bytes))
    , m_stripe(stripe)
    , m_samples(samples)
    , m_rate(rate)
{
    m_sampleCount = stripe ? 0 : samples;
}

bool MemoryPlotStream::readPlotData(int startByte, int byteCount, void* dst)
{
    if (m_stripe || startByte < 0 || byteCount <= 0) {
        return false;
    }
    // Past the data reads as zeros, as a stream still being written does.
    auto* out = static_cast<uint8_t*>(dst);
    std::memset(out, 0, static_cast<size_t>(byteCount));
    // With 10 bytes held, reading 8 from offset 6 gives 4 bytes of data, then 4 zeros.
    if (static_cast<size_t>(startByte) < m_bytes.size()) {
        std::memcpy(
            out, m_bytes.data() + startByte, std::min(m_bytes.size() - startByte, static_cast<size_t>(byteCount)));
    }
    return true;
}

// Unlike readPlotData, refuses a start at or past the end of the data.
bool MemoryPlotStream::readStripeData(int startByte, int byteCount, void* dst)
{
    if (!m_stripe || startByte < 0 || byteCount <= 0 || static_cast<size_t>(startByte) >= m_bytes.size()) {
        return false;
    }
    std::memcpy(dst, m_bytes.data() + startByte, std::min(m_bytes.size() - startByte, static_cast<size_t>(byteCount)));
    return true;
}
