#pragma once

#include <cstdint>
#include <memory>

namespace zo::kesk {

// A fixed-capacity run of 8.24 samples filled from the front; the
// music-library decoder uses two of them to recognise a track by its start.
class SampleBuffer {
public:
    static constexpr int32_t kCapacity = 131072;

    SampleBuffer();
    ~SampleBuffer();

    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // Copies what fits behind the filled part and advances the fill count.
    void Append(const int32_t* src, int32_t count);
    bool IsFull() const { return m_fillCount == m_capacity; }
    // Same fill count and the first fill-count 16-bit values differ by less
    // than 6.
    bool SameStart(const SampleBuffer& other) const;

    const int32_t* Data() const { return m_samples.get(); }
    int32_t FillCount() const { return m_fillCount; }
    int32_t Capacity() const { return m_capacity; }

private:
    std::unique_ptr<int32_t[]> m_samples;
    int32_t m_capacity = kCapacity;
    int32_t m_fillCount = 0;
};

} // namespace zo::kesk
