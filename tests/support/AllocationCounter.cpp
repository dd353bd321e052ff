#include "AllocationCounter.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// The global allocation operators are replaced for every binary that links
// this file; outside a guard they only forward to malloc and free.
namespace {

thread_local bool t_counting = false;
thread_local std::size_t t_count = 0;
thread_local std::size_t t_lockCount = 0;

// Counts the request before trying it, so a failed one counts too. An alignment of 0 means the
// ordinary kind and goes to malloc; one of 64, above that of max_align_t on common platforms, goes
// to posix_memalign. Size 0 becomes 1, since operator new must not return null but malloc(0) may.
void* allocate(std::size_t size, std::size_t alignment)
{
    if (t_counting)
        ++t_count;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size ? size : 1);
    else if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        p = nullptr;
    if (!p)
        throw std::bad_alloc();
    return p;
}

// An exception leaving a noexcept function would end the program, so bad_alloc becomes the null
// that nothrow callers expect.
void* allocateNoThrow(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return allocate(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocate(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocate(size, std::size_t(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size, std::size_t(a));
}
// One free serves all the forms of delete, because memory from malloc and from posix_memalign is
// released the same way. Null is allowed, and releases are not counted.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

// Mutex locks are counted by standing in for the pthread functions, which
// std::mutex calls, and forwarding to the next definition (the C library's).
#if !defined(__SANITIZE_THREAD__)
#define TURNOVA_COUNT_LOCKS 1
namespace {

using LockFunction = int (*)(pthread_mutex_t*);

LockFunction nextLockFunction(const char* name)
{
    return reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
}

// Looked up before main, so the lookup itself never runs inside a guard.
const LockFunction g_nextLock = nextLockFunction("pthread_mutex_lock");
const LockFunction g_nextTryLock = nextLockFunction("pthread_mutex_trylock");

} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (t_counting)
        ++t_lockCount;
    // Locks can be taken during static initialisation, before g_nextLock is set; the pointer is
    // then still null and is looked up here instead.
    static const LockFunction next = g_nextLock ? g_nextLock : nextLockFunction("pthread_mutex_lock");
    return next(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    // Attempts are counted, not successes, so a trylock that finds the mutex busy adds one as
    // well.
    if (t_counting)
        ++t_lockCount;
    static const LockFunction next = g_nextTryLock ? g_nextTryLock : nextLockFunction("pthread_mutex_trylock");
    return next(mutex);
}
#endif

namespace testing_support {

// When this is false, lockCount stays 0 whatever the code does, so a test should ask here before
// relying on it.
bool locksAreCounted()
{
#ifdef TURNOVA_COUNT_LOCKS
    return true;
#else
    return false;
#endif
}

// Guards on one thread don't nest: an inner one would zero the outer one's counts, and its end
// would stop the counting for both.
AllocationGuard::AllocationGuard()
{
    t_count = 0;
    t_lockCount = 0;
    t_counting = true;
}

AllocationGuard::~AllocationGuard()
{
    t_counting = false;
}

// Reads the calling thread's counter, so ask on the thread that made the guard.
std::size_t AllocationGuard::count() const
{
    return t_count;
}

std::size_t AllocationGuard::lockCount() const
{
    return t_lockCount;
}

} // namespace testing_support
