/*
 * Hands out equal-sized slots from chunks obtained through the derived class. One list holds every
 * chunk, a second those with a free slot. allocate takes from the front of the second list and
 * makes a chunk only when it is empty; free finds the owning chunk through the pointer stored just
 * before the element. init must come before allocate, and destroy while the derived class still
 * exists.
 */
#include "zolibs/gp/RegularAllocatorBase.h"

#include <cstdint>
#include <new>

namespace ZO::GP::DETAIL {

namespace {

constexpr long kDefaultLargestChunk = 256L * 1024 * 1024;

// Rounds up to a multiple of step: 13 with step 8 gives 20 / 8 * 8 = 16.
std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

} // namespace

// The header at the start of each chunk. Between operations, inFreeList is true exactly when
// freeSlots is not null.
struct RegularAllocatorBase::Chunk {
    Chunk* prev = nullptr;
    Chunk* next = nullptr;
    Chunk* prevFree = nullptr;
    Chunk* nextFree = nullptr;
    bool inFreeList = false;
    void* freeSlots = nullptr; // each free slot's element area holds the next free slot
    void* allocation = nullptr; // what allocateChunk returned
    std::size_t used = 0;
    std::size_t capacity = 0;
};

RegularAllocatorBase::RegularAllocatorBase()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

RegularAllocatorBase::~RegularAllocatorBase()
{
    // Chunks are given back by destroy(); the derived class that gives them
    // back no longer exists here.
    pthread_mutex_destroy(&m_mutex);
}

bool RegularAllocatorBase::init(std::size_t elementSize, std::size_t firstCount, long largestChunkBytes, unsigned flags)
{
    lock();
    if (m_initialised) {
        unlock();
        return true;
    }
    m_flags = flags;
    m_alignment = (flags & kAlign32) ? 32 : 8;
    // The prefix needs to hold only a chunk pointer, but is as wide as the alignment so that the
    // element after it stays aligned.
    m_prefixSize = m_alignment;
    m_elementSize = elementSize;
    m_slotSize = roundUp(m_prefixSize + elementSize, m_alignment);
    if (m_slotSize < m_alignment) {
        m_slotSize = m_alignment;
    }
    const std::size_t largest = largestChunkBytes <= 0 ? kDefaultLargestChunk : std::size_t(largestChunkBytes);
    // With 48-byte elements and no flags a slot is 8 + 48 = 56 bytes, so a limit of 20480 gives
    // 365 slots. The limit governs later growth; the first chunk takes firstCount as given.
    m_elementsPerChunk = largest / m_slotSize;
    if (m_elementsPerChunk < 1) {
        m_elementsPerChunk = 1;
    }
    m_nextCount = firstCount < 1 ? 1 : firstCount;
    m_largestCount = 0;
    m_initialised = true;
    const bool ok = newChunk() != nullptr;
    if (!ok) {
        m_initialised = false;
    }
    unlock();
    return ok;
}

RegularAllocatorBase::Chunk* RegularAllocatorBase::newChunk()
{
    // In single-chunk mode a full first chunk ends here, and allocate then throws.
    if ((m_flags & kSingleChunk) && m_firstChunk != nullptr) {
        return nullptr;
    }
    const std::size_t count = m_nextCount;
    const std::size_t header = roundUp(sizeof(Chunk), m_alignment);
    // Moving an 8-byte aligned address up to a multiple of 32 takes at most 24 bytes, hence the
    // extra room.
    const std::size_t bytes = header + count * m_slotSize + ((m_flags & kAlign32) ? 24 : 0);
    void* allocation = allocateChunk(bytes);
    if (allocation == nullptr) {
        return nullptr;
    }
    // The header sits at the (aligned) start, the slots right after it.
    auto address = reinterpret_cast<uintptr_t>(allocation);
    address = roundUp(address, m_alignment);
    auto* chunk = new (reinterpret_cast<void*>(address)) Chunk;
    chunk->allocation = allocation;
    chunk->capacity = count;
    auto* slots = reinterpret_cast<unsigned char*>(address) + header;
    // Slots are pushed first to last, so the last slot is handed out first.
    for (std::size_t i = 0; i < count; ++i) {
        void* element = slots + i * m_slotSize + m_prefixSize;
        *static_cast<void**>(element) = chunk->freeSlots;
        chunk->freeSlots = element;
    }
    chunk->prev = m_lastChunk;
    if (m_lastChunk != nullptr) {
        m_lastChunk->next = chunk;
    } else {
        m_firstChunk = chunk;
    }
    m_lastChunk = chunk;
    appendFree(chunk);
    // Growth happens only when a chunk sets a new size record. From 40 slots with a limit of 365,
    // the chunks hold 40, 80, 160, 320 and then 365.
    if (count > m_largestCount) {
        m_largestCount = count;
        m_nextCount = count * 2 > m_elementsPerChunk ? m_elementsPerChunk : count * 2;
    }
    return chunk;
}

void RegularAllocatorBase::appendFree(Chunk* chunk)
{
    chunk->nextFree = nullptr;
    chunk->prevFree = m_lastFree;
    if (m_lastFree != nullptr) {
        m_lastFree->nextFree = chunk;
    } else {
        m_firstFree = chunk;
    }
    m_lastFree = chunk;
    chunk->inFreeList = true;
}

void RegularAllocatorBase::unlinkFree(Chunk* chunk)
{
    // Full chunks are on no free list, so releaseChunk can call this for a chunk in either state.
    if (!chunk->inFreeList) {
        return;
    }
    (chunk->prevFree ? chunk->prevFree->nextFree : m_firstFree) = chunk->nextFree;
    (chunk->nextFree ? chunk->nextFree->prevFree : m_lastFree) = chunk->prevFree;
    chunk->prevFree = chunk->nextFree = nullptr;
    chunk->inFreeList = false;
}

void* RegularAllocatorBase::allocate()
{
    lock();
    Chunk* chunk = m_initialised ? m_firstFree : nullptr;
    if (chunk == nullptr && m_initialised) {
        chunk = newChunk();
    }
    if (chunk == nullptr) {
        unlock();
        throw std::bad_alloc();
    }
    void* element = chunk->freeSlots;
    // The link to the next free slot lies in the element itself, so it is read before the caller
    // can overwrite it.
    chunk->freeSlots = *static_cast<void**>(element);
    *reinterpret_cast<Chunk**>(static_cast<unsigned char*>(element) - m_prefixSize) = chunk;
    ++chunk->used;
    if (chunk->freeSlots == nullptr) {
        unlinkFree(chunk);
    }
    unlock();
    return element;
}

// Needs no search, but element must be a pointer that allocate returned, since the prefix before
// it is read as the chunk. The first bytes of the element become the free-list link.
void RegularAllocatorBase::free(void* element)
{
    if (element == nullptr) {
        return;
    }
    lock();
    Chunk* chunk = *reinterpret_cast<Chunk**>(static_cast<unsigned char*>(element) - m_prefixSize);
    *static_cast<void**>(element) = chunk->freeSlots;
    chunk->freeSlots = element;
    // A chunk that was full has just regained a slot and joins the tail, behind chunks already
    // being filled.
    if (!chunk->inFreeList) {
        appendFree(chunk);
    }
    --chunk->used;
    // The first chunk is kept even when empty, so a pool that repeatedly drops to zero elements
    // does not return and request memory each time.
    if (chunk->used == 0 && chunk != m_firstChunk) {
        // Copied first, because releaseChunk destroys the header that holds it.
        const std::size_t capacity = chunk->capacity;
        releaseChunk(chunk);
        // Takes back the doubling: when the 80-slot chunk after a 40-slot one empties, the next
        // count returns from 160 to 80.
        if (capacity == m_largestCount) {
            m_nextCount = capacity;
        }
    }
    unlock();
}

void RegularAllocatorBase::releaseChunk(Chunk* chunk)
{
    unlinkFree(chunk);
    (chunk->prev ? chunk->prev->next : m_firstChunk) = chunk->next;
    (chunk->next ? chunk->next->prev : m_lastChunk) = chunk->prev;
    // The address to give back is the one allocateChunk returned, which can lie before the aligned
    // header; it is read before the header is destroyed.
    void* allocation = chunk->allocation;
    chunk->~Chunk();
    freeChunk(allocation);
}

// Releases chunks whether or not their slots are in use, so all elements must be finished with.
// Each release moves m_firstChunk on, which ends the loop.
void RegularAllocatorBase::destroy()
{
    lock();
    while (m_firstChunk != nullptr) {
        releaseChunk(m_firstChunk);
    }
    m_firstFree = m_lastFree = nullptr;
    m_initialised = false;
    // Zero makes the first chunk after another init count as a new record, so doubling starts
    // again.
    m_largestCount = 0;
    unlock();
}

// Walks from the first chunk and gives null past the end, which the two callers below turn into 0.
const RegularAllocatorBase::Chunk* RegularAllocatorBase::chunkAt(std::size_t index) const
{
    const Chunk* chunk = m_firstChunk;
    while (chunk != nullptr && index > 0) {
        chunk = chunk->next;
        --index;
    }
    return chunk;
}

std::size_t RegularAllocatorBase::chunkCount() const
{
    std::size_t count = 0;
    for (const Chunk* chunk = m_firstChunk; chunk != nullptr; chunk = chunk->next) {
        ++count;
    }
    return count;
}

std::size_t RegularAllocatorBase::chunkCapacity(std::size_t index) const
{
    const Chunk* chunk = chunkAt(index);
    return chunk ? chunk->capacity : 0;
}

std::size_t RegularAllocatorBase::chunkUsed(std::size_t index) const
{
    const Chunk* chunk = chunkAt(index);
    return chunk ? chunk->used : 0;
}

} // namespace ZO::GP::DETAIL
