#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace zo::kesk {

// Single-producer, single-consumer ring of float samples for hand-overs
// between two real-time threads (capture to render, engine to an inter-app
// port). Sized once; push and pop never block, lock or allocate. A full ring
// drops what does not fit; an empty ring pops zeros.
class FloatRing {
public:
    explicit FloatRing(uint32_t capacity);

    FloatRing(const FloatRing&) = delete;
    FloatRing& operator=(const FloatRing&) = delete;

    // Producer: appends what fits; answers how many were taken.
    uint32_t push(const float* samples, uint32_t count);
    // Consumer: fills count samples, zeros for what is missing; answers how
    // many were real.
    uint32_t pop(float* samples, uint32_t count);
    // Consumer: drops everything waiting.
    void drain();
    // Consumer: drops the oldest count samples (or all there are).
    void skip(uint32_t count);
    uint32_t available() const;
    uint32_t capacity() const { return m_capacity; }

private:
    std::unique_ptr<float[]> m_data;
    uint32_t m_capacity;
    alignas(64) std::atomic<uint64_t> m_read { 0 };
    alignas(64) std::atomic<uint64_t> m_write { 0 };
};

} // namespace zo::kesk
