#pragma once

#include <cstddef>
#include <pthread.h>

namespace ZO::GP::DETAIL {

// A pool of equal-sized slots carved from chunks. Every slot is a prefix that
// names its chunk followed by the element; chunks grow by doubling up to the
// largest chunk size. A chunk that empties is given back, except the first.
// Thread-safe: every operation runs under the allocator's own recursive mutex.
class RegularAllocatorBase {
public:
    // Flags of init.
    static constexpr unsigned kSingleChunk = 1; // never more than one chunk
    static constexpr unsigned kAlign32 = 4; // slots and elements 32-byte aligned

    RegularAllocatorBase();
    virtual ~RegularAllocatorBase();

    RegularAllocatorBase(const RegularAllocatorBase&) = delete;
    RegularAllocatorBase& operator=(const RegularAllocatorBase&) = delete;

    // largestChunkBytes of 0 or less means 256 MiB. True when already initialised.
    bool init(std::size_t elementSize, std::size_t firstCount, long largestChunkBytes, unsigned flags);
    // Throws std::bad_alloc when no slot is free and no chunk can be made.
    void* allocate();
    void free(void* element);
    // Gives back every chunk; the allocator can be initialised again.
    void destroy();

    bool isInitialised() const { return m_initialised; }
    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

    // Layout, for callers that size things and for tests.
    std::size_t slotSize() const { return m_slotSize; }
    std::size_t elementsPerChunk() const { return m_elementsPerChunk; }
    std::size_t nextChunkCount() const { return m_nextCount; }
    std::size_t chunkCount() const;
    // Slots of the index-th chunk in list order (first chunk first); 0 past the end.
    std::size_t chunkCapacity(std::size_t index) const;
    std::size_t chunkUsed(std::size_t index) const;

protected:
    virtual void* allocateChunk(std::size_t size) = 0;
    virtual void freeChunk(void* chunk) = 0;

private:
    struct Chunk;

    Chunk* newChunk();
    void releaseChunk(Chunk* chunk);
    void unlinkFree(Chunk* chunk);
    void appendFree(Chunk* chunk);
    const Chunk* chunkAt(std::size_t index) const;

    pthread_mutex_t m_mutex;
    bool m_initialised = false;
    std::size_t m_elementSize = 0;
    std::size_t m_alignment = 8;
    std::size_t m_prefixSize = 8;
    std::size_t m_slotSize = 0;
    std::size_t m_elementsPerChunk = 0;
    std::size_t m_nextCount = 0;
    std::size_t m_largestCount = 0;
    unsigned m_flags = 0;
    Chunk* m_firstChunk = nullptr;
    Chunk* m_lastChunk = nullptr;
    Chunk* m_firstFree = nullptr;
    Chunk* m_lastFree = nullptr;
};

} // namespace ZO::GP::DETAIL
