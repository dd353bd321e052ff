/*
 * Replaces the global operator new and delete so that an AllocationGuard can count the heap
 * allocations its own thread makes while it lives.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local std::size_t t_count = 0;

void* allocate(std::size_t size)
{
    if (t_counting)
        ++t_count;
    // malloc(0) may return null, which would look like a failure, so one byte is requested
    // instead.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace testing_support {

AllocationGuard::AllocationGuard()
{
    // Each new guard restarts the thread's count.
    t_count = 0;
    t_counting = true;
}

AllocationGuard::~AllocationGuard() { t_counting = false; }

std::size_t AllocationGuard::count() const { return t_count; }

} // namespace testing_support
