#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zo::kesk {

// Copies between a ring of ringFrames values and a line, the ring's side
// starting at frame `at` (0 or later; any frame when n is 0): in two pieces
// where the ring wraps, as n never exceeds the ring.
// Audio thread: no allocation, no lock.
template <typename T> void copyIntoRing(T* ring, int64_t ringFrames, int64_t at, const T* from, size_t n)
{
    if (n == 0)
        return;
    const auto start = static_cast<size_t>(at % ringFrames);
    const size_t first = std::min(n, static_cast<size_t>(ringFrames) - start);
    std::copy_n(from, first, ring + start);
    std::copy_n(from + first, n - first, ring);
}

template <typename T> void copyFromRing(const T* ring, int64_t ringFrames, int64_t at, T* to, size_t n)
{
    if (n == 0)
        return;
    const auto start = static_cast<size_t>(at % ringFrames);
    const size_t first = std::min(n, static_cast<size_t>(ringFrames) - start);
    std::copy_n(ring + start, first, to);
    std::copy_n(ring, n - first, to + first);
}

template <typename T> void clearRing(T* ring, int64_t ringFrames, int64_t at, size_t n)
{
    if (n == 0)
        return;
    const auto start = static_cast<size_t>(at % ringFrames);
    const size_t first = std::min(n, static_cast<size_t>(ringFrames) - start);
    std::fill_n(ring + start, first, T {});
    std::fill_n(ring, n - first, T {});
}

} // namespace zo::kesk
