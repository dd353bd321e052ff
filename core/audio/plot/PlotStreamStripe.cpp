/*
 * Fills and reads the strip buffer under one mutex, so a reader cannot copy bytes that an append
 * is still writing. setLength has to come first: until it has allocated the buffer, append does
 * nothing and reads return false.
 */
#include "core/audio/plot/PlotStreamStripe.h"

#include <algorithm>
#include <cstring>

namespace zo::kesk {

void PlotStreamStripe::setLength(const int64_t& samples, const int64_t& rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_buffer) {
        m_buffer.reset(new uint8_t[kCapacity]());
    }
    m_length.store(samples, std::memory_order_relaxed);
    m_sampleCount.store(samples, std::memory_order_relaxed);
    m_rate.store(rate, std::memory_order_relaxed);
    // Old bytes stay in the buffer, but reads stop at the fill, so they are out of reach.
    m_fill.store(0, std::memory_order_release);
    m_ready.store(true, std::memory_order_release);
}

bool PlotStreamStripe::readStripeData(int32_t offset, int32_t count, void* dst)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_ready.load(std::memory_order_acquire) || !m_buffer || offset < 0) {
        return false;
    }
    // With a fill of 100, offset 90 and count 20 copy 10 bytes and still return true; the rest of
    // dst is untouched.
    const int32_t n = std::min(m_fill.load(std::memory_order_relaxed) - offset, count);
    if (n < 1) {
        return false;
    }
    std::memcpy(dst, m_buffer.get() + offset, static_cast<size_t>(n));
    return true;
}

void PlotStreamStripe::append(const void* bytes, int32_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_buffer) {
        return;
    }
    const int32_t fill = m_fill.load(std::memory_order_relaxed);
    const int32_t n = std::clamp(count, 0, kCapacity - fill);
    std::memcpy(m_buffer.get() + fill, bytes, static_cast<size_t>(n));
    m_fill.store(fill + n, std::memory_order_release);
    countUpdate();
}

} // namespace zo::kesk
