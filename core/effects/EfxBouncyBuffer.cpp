/*
 * Keeps elements in one raw byte block that is filled from the front. Allocate sets the capacity,
 * Append moves the write position, and Count, Read and GetSamples derive from that position what
 * can be read. Nothing wraps around, so a full block takes no more data until Clear or Allocate
 * resets the position.
 */
#include "core/effects/EfxBouncyBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vekit/base/Logger.h"

namespace zo::kesk {

EfxBouncyBuffer::~EfxBouncyBuffer()
{
    std::free(m_data);
}

void EfxBouncyBuffer::Allocate(int64_t count, int32_t elementSize)
{
    const int64_t capacity = std::max<int64_t>(count, 0) * std::max(elementSize, 0);
    m_writePosition = 0;
    m_elementSize = elementSize;
    // A block of the same size is kept, since resetting the write position already empties it.
    if (m_data && capacity == m_capacity)
        return;
    void* data = capacity > 0 ? std::realloc(m_data, static_cast<size_t>(capacity)) : nullptr;
    if (!data) {
        // A failed realloc leaves the old block allocated, so it is freed here. A capacity of 0
        // takes this path too.
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
        zo::logger::Logger::instance().log("Memory Allocation Failure\n");
        return;
    }
    m_data = static_cast<unsigned char*>(data);
    m_capacity = capacity;
}

// Audio thread: no allocation, no lock.
void EfxBouncyBuffer::Append(const void* data, int64_t bytes)
{
    if (!m_data || bytes <= 0 || m_writePosition + bytes > m_capacity)
        return;
    std::memcpy(m_data + m_writePosition, data, static_cast<size_t>(bytes));
    m_writePosition += bytes;
}

// Audio thread: no allocation, no lock.
void EfxBouncyBuffer::Read(int64_t position, int64_t count, int32_t* destination) const
{
    const int64_t written = Count();
    for (int64_t i = 0; i < count; ++i) {
        const int64_t element = position + i;
        if (element < 0 || element >= written || !m_data)
            destination[i] = 0;
        else
            std::memcpy(&destination[i], m_data + element * m_elementSize, sizeof(int32_t));
    }
}

// Audio thread: no allocation, no lock.
void EfxBouncyBuffer::GetSamples(int64_t position, int64_t count, const int32_t*& pointer, int32_t* scratch) const
{
    if (m_data && m_elementSize == static_cast<int32_t>(sizeof(int32_t)) && position >= 0
        && position + count <= Count()) {
        // No copy is made; a later Allocate may move the block and leave this pointer dangling.
        pointer = reinterpret_cast<const int32_t*>(m_data) + position;
        return;
    }
    Read(position, count, scratch);
    pointer = scratch;
}

int64_t EfxBouncyBuffer::Count() const
{
    // Counts whole elements only: 10 bytes of 4-byte elements give 2.
    return m_elementSize <= 0 ? 0 : m_writePosition / m_elementSize;
}

void EfxBouncyBuffer::SetRegion(int64_t start, int64_t length)
{
    m_regionStart = start;
    m_regionLength = length;
}

} // namespace zo::kesk
