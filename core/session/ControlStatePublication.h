#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/session/ControlState.h"

// The published copy of the controller state: the main thread publishes a
// whole record once per frame, the controllers' input threads copy it at
// any time. A reader always gets one whole record and the writer never
// waits for a reader.
//
// A sequence lock over atomic words: the record is stored as 64-bit atomic
// words; the writer makes the sequence odd, stores the words and makes it
// even again; a reader retries until it saw the same even sequence before
// and after its copy. Because every word is an atomic, a copy that overlaps
// a publication is a retried copy, never a data race.
class ControlStatePublication {
public:
    ControlStatePublication() { publish(ControlState()); }
    ControlStatePublication(const ControlStatePublication&) = delete;
    ControlStatePublication& operator=(const ControlStatePublication&) = delete;

    // Main thread (the one writer).
    void publish(const ControlState& state)
    {
        std::array<uint64_t, kWordCount> words {};
        std::memcpy(words.data(), &state, sizeof(ControlState));
        const uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        // Release stores: the odd sequence cannot move after a word, and no
        // word after the closing even sequence.
        for (size_t i = 0; i < kWordCount; ++i)
            m_words[i].store(words[i], std::memory_order_release);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    // Any thread; never blocks the writer. Retries while a publication
    // overlaps the copy (a few hundred nanoseconds at most).
    void read(ControlState& out) const
    {
        std::array<uint64_t, kWordCount> words;
        for (;;) {
            const uint64_t before = m_sequence.load(std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            // Acquire loads: a word of a later publication makes its odd
            // sequence visible to the check below.
            for (size_t i = 0; i < kWordCount; ++i)
                words[i] = m_words[i].load(std::memory_order_acquire);
            if (m_sequence.load(std::memory_order_relaxed) == before)
                break;
        }
        std::memcpy(static_cast<void*>(&out), words.data(), sizeof(ControlState));
    }

    // Publications so far (the sequence advances by 2 per publication).
    uint64_t publicationCount() const { return m_sequence.load(std::memory_order_acquire) / 2; }

private:
    static_assert(std::is_trivially_copyable_v<ControlState>, "the controller state is copied as bytes");
    static constexpr size_t kWordCount = (sizeof(ControlState) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

    std::atomic<uint64_t> m_sequence { 0 };
    std::array<std::atomic<uint64_t>, kWordCount> m_words {};
};
