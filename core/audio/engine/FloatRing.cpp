/*
 * Moves samples between one producer and one consumer through two counters that keep growing and
 * are reduced modulo the capacity just for indexing. Their difference is the fill, so a full ring
 * and an empty one stay distinct without a spare slot. Each side stores its own counter alone.
 */
#include "core/audio/engine/FloatRing.h"

#include <algorithm>

namespace zo::kesk {

// A capacity of 0 becomes 1, which keeps the modulo in push and pop defined.
FloatRing::FloatRing(uint32_t capacity)
    : m_data(new float[capacity ? capacity : 1]())
    , m_capacity(capacity ? capacity : 1)
{
}

// Real-time safe: no allocation, no lock.
uint32_t FloatRing::push(const float* samples, uint32_t count)
{
    const uint64_t write = m_write.load(std::memory_order_relaxed);
    const uint64_t read = m_read.load(std::memory_order_acquire);
    // With capacity 8, write 10 and read 6, four samples wait, four more fit, and the next goes to
    // index 2.
    const uint32_t space = m_capacity - static_cast<uint32_t>(write - read);
    const uint32_t n = std::min(count, space);
    for (uint32_t i = 0; i < n; ++i)
        m_data[(write + i) % m_capacity] = samples[i];
    // Released after the copy, so a consumer that acquires this count also sees the samples behind
    // it.
    m_write.store(write + n, std::memory_order_release);
    return n;
}

// Real-time safe: no allocation, no lock.
uint32_t FloatRing::pop(float* samples, uint32_t count)
{
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    const uint64_t write = m_write.load(std::memory_order_acquire);
    const uint32_t n = std::min(count, static_cast<uint32_t>(write - read));
    for (uint32_t i = 0; i < n; ++i)
        samples[i] = m_data[(read + i) % m_capacity];
    std::fill(samples + n, samples + count, 0.0f);
    // Frees the slots after they are copied out; an earlier store would let push overwrite them.
    m_read.store(read + n, std::memory_order_release);
    return n;
}

void FloatRing::drain()
{
    m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release);
}

// Real-time safe: no allocation, no lock.
void FloatRing::skip(uint32_t count)
{
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    const uint64_t write = m_write.load(std::memory_order_acquire);
    m_read.store(read + std::min<uint64_t>(count, write - read), std::memory_order_release);
}

uint32_t FloatRing::available() const
{
    return static_cast<uint32_t>(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
}

} // namespace zo::kesk
