#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

// One writer publishes a whole record; readers on other threads copy it
// without ever making the writer wait, and always get one whole publication,
// never fields of two.
//
// A sequence lock over atomic words: the record is stored as 64-bit atomic
// words; the writer makes the sequence odd, stores the words and makes it
// even again; a copy is good when the same even sequence was seen before and
// after it. Because every word is an atomic, a copy that overlaps a
// publication is a failed copy, never a data race.
template <typename Record> class SeqlockRecord {
public:
    SeqlockRecord() { publish(Record()); }
    SeqlockRecord(const SeqlockRecord&) = delete;
    SeqlockRecord& operator=(const SeqlockRecord&) = delete;

    // The one writer's thread.
    void publish(const Record& record)
    {
        std::array<uint64_t, kWordCount> words {};
        std::memcpy(words.data(), &record, sizeof(Record));
        const uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        // Release stores: the odd sequence cannot move after a word, and no
        // word after the closing even sequence.
        for (size_t i = 0; i < kWordCount; ++i)
            m_words[i].store(words[i], std::memory_order_release);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    // Any thread, one attempt: false when a publication overlapped the copy
    // (out is then left as it was). Real-time safe: no lock, no allocation.
    bool tryRead(Record& out) const
    {
        std::array<uint64_t, kWordCount> words;
        const uint64_t before = m_sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;
        // Acquire loads: a word of a later publication makes its odd
        // sequence visible to the check below.
        for (size_t i = 0; i < kWordCount; ++i)
            words[i] = m_words[i].load(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) != before)
            return false;
        std::memcpy(static_cast<void*>(&out), words.data(), sizeof(Record));
        return true;
    }

    // Any thread that may wait: retries while a publication overlaps the
    // copy (a few hundred nanoseconds unless the writer is preempted).
    void read(Record& out) const
    {
        while (!tryRead(out)) { }
    }

    // Publications so far, the one made at construction included.
    uint64_t publicationCount() const { return m_sequence.load(std::memory_order_acquire) / 2; }

private:
    static_assert(std::is_trivially_copyable_v<Record>, "the record is copied as bytes");
    static constexpr size_t kWordCount = (sizeof(Record) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

    std::atomic<uint64_t> m_sequence { 0 };
    std::array<std::atomic<uint64_t>, kWordCount> m_words {};
};
