#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

// Single-producer, single-consumer lock-free ring of Capacity records (a
// power of two, 256 unless told). One thread
// pushes, one other thread pops; neither blocks, locks or allocates after
// construction, so either side may be the audio thread. Records are assigned
// into entries built once at construction. A full ring refuses the record and
// logs nothing: the producer decides how to report it (through the logger, or
// through RealtimeLog on a real-time thread). The queue never wakes anybody,
// consumers poll it.
//
// The counters run freely (unsigned 32-bit) and pick an entry with their low
// bits, so the number waiting is always write - read, wrap included.
template <typename T, uint32_t Capacity = 256> class AtomicQueue {
public:
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static constexpr uint32_t kCapacity = Capacity;

    AtomicQueue()
        : m_ring(std::make_unique<T[]>(kCapacity))
    {
    }
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;
    // Records still waiting are dropped.
    virtual ~AtomicQueue() = default;

    // Producer side. Copies the record in; false when full. Real-time safe.
    bool push(const T& record)
    {
        return pushWith([&record](T& entry) { entry = record; });
    }

    // Producer side. Fills the next entry in place with fill(T&) instead of
    // copying a finished record; the same rules as push.
    template <typename Fill> bool pushWith(Fill&& fill)
    {
        const uint32_t write = m_write.load(std::memory_order_relaxed);
        const uint32_t read = m_read.load(std::memory_order_acquire);
        if (write - read >= kCapacity) {
            return false;
        }
        fill(m_ring[write & kMask]);
        // The entry is written before the consumer can see the new count.
        m_write.store(write + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. Moves the oldest record out by assignment; false, with
    // the record untouched, when nothing waits. Real-time safe: no lock, no
    // allocation unless T's assignment allocates.
    bool pop(T& record)
    {
        const uint32_t read = m_read.load(std::memory_order_relaxed);
        const uint32_t write = m_write.load(std::memory_order_acquire);
        if (read == write) {
            return false;
        }
        record = m_ring[read & kMask];
        // The entry is read before the producer may reuse it.
        m_read.store(read + 1, std::memory_order_release);
        return true;
    }

    // Records waiting, 0 to Capacity; exact only on the consumer or producer thread.
    uint32_t pending() const
    {
        return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
    }
    bool empty() const { return pending() == 0; }

private:
    static constexpr uint32_t kMask = kCapacity - 1;

    std::unique_ptr<T[]> m_ring; // built once, at construction
    // Each side writes only its own counter; they sit on separate cache
    // lines so the two threads do not fight over one.
    alignas(64) std::atomic<uint32_t> m_read { 0 };
    alignas(64) std::atomic<uint32_t> m_write { 0 };
};
