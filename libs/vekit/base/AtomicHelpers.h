#pragma once

#include <atomic>
#include <cstdint>

// Barrier operations on plain 32-bit words, for reference counts and ring
// positions shared between threads. Both act with a full memory barrier.

// Adds 1 to the word atomically and answers the new value.
inline int32_t atomicIncrement32(int32_t& word)
{
    return std::atomic_ref<int32_t>(word).fetch_add(1, std::memory_order_seq_cst) + 1;
}

// True when the word currently equals the other word; neither changes.
inline bool atomicCompareAndSwap32(int32_t& word, int32_t& other)
{
    const int32_t expected = std::atomic_ref<int32_t>(other).load(std::memory_order_seq_cst);
    return std::atomic_ref<int32_t>(word).load(std::memory_order_seq_cst) == expected;
}
