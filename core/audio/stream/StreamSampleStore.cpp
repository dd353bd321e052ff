#include "core/audio/stream/StreamSampleStore.h"

#include <new>
#include <sys/mman.h>

namespace zo::kesk {

StreamSampleStore::StreamSampleStore(size_t samples)
{
    if (samples == 0)
        return;
    const size_t bytes = samples * sizeof(int32_t);
    // Anonymous pages are zero without being touched. In 2 MiB pages a
    // playing deck's first pass through its pool takes a page fault every
    // 100 buffers instead of five a buffer (about 1 % of a core for two
    // decks, in the streamers, on a virtual machine); where the system
    // offers no such pages, the advice changes nothing.
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(block, bytes, MADV_HUGEPAGE);
    m_samples = std::unique_ptr<int32_t, Release>(static_cast<int32_t*>(block), Release(bytes));
}

void StreamSampleStore::Release::operator()(int32_t* samples) const
{
    ::munmap(samples, bytes);
}

} // namespace zo::kesk
