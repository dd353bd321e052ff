/*
 * Fills a zeroed fixed block from the front and compares two blocks by their filled parts.
 */
#include "core/audio/sampler/SampleBuffer.h"

#include <algorithm>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

SampleBuffer::SampleBuffer()
    : m_samples(new int32_t[kCapacity]())
{
}

SampleBuffer::~SampleBuffer() = default;

void SampleBuffer::Append(const int32_t* src, int32_t count)
{
    // A negative count copies nothing; what exceeds the free space is dropped.
    const int32_t n = std::min(std::max(count, 0), m_capacity - m_fillCount);
    copySamples(src, n, m_samples.get() + m_fillCount);
    m_fillCount += n;
}

bool SampleBuffer::SameStart(const SampleBuffer& other) const
{
    // Unequal fill counts fail before any sample is compared.
    return m_fillCount == other.m_fillCount && maxAbsDiff16(m_samples.get(), other.m_samples.get(), m_fillCount) < 6;
}

} // namespace zo::kesk
