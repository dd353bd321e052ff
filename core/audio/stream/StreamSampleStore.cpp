#include "core/audio/stream/StreamSampleStore.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace zo::kesk {

namespace {
constexpr size_t kLargePageBytes = size_t { 2 } << 20;
} // namespace

StreamSampleStore::StreamSampleStore(size_t samples)
{
    if (samples == 0)
        return;
    // Anonymous pages are zero without being touched. In 2 MiB pages a
    // playing deck's first pass through its pool takes a page fault every
    // 100 buffers instead of five a buffer (about 1 % of a core for two
    // decks, in the streamers, on a virtual machine); where the system
    // offers no such pages, the advice changes nothing. The system backs
    // only whole, aligned 2 MiB spans of a mapping with them, and the pool
    // is used from its start: mapped where it falls, the start (up to
    // 2 MiB, a hundred buffers) often lay in small pages. So the block is
    // cut out of a larger mapping at a 2 MiB boundary, its size rounded up
    // to whole large pages.
    const size_t bytes = (samples * sizeof(int32_t) + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    void* mapped = ::mmap(nullptr, bytes + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const uintptr_t tail = start + bytes + kLargePageBytes - (aligned + bytes); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, bytes, MADV_HUGEPAGE);
    m_samples = std::unique_ptr<int32_t, Release>(static_cast<int32_t*>(block), Release(bytes));
}

bool StreamSampleStore::makeResident()
{
    if (!m_samples)
        return false;
    // Faults each page in as a write would, without writing.
    return ::madvise(m_samples.get(), m_samples.get_deleter().bytes, MADV_POPULATE_WRITE) == 0;
}

void StreamSampleStore::Release::operator()(int32_t* samples) const
{
    ::munmap(samples, bytes);
}

} // namespace zo::kesk
