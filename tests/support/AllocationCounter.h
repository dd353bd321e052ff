#pragma once

#include <cstddef>

namespace testing_support {

// Counts every operator new and every mutex lock of the calling thread while
// a guard lives, so a test can show that a real-time path allocates nothing
// and takes no lock.
class AllocationGuard {
public:
    AllocationGuard();
    ~AllocationGuard();
    // operator new calls so far.
    std::size_t count() const;
    // pthread mutex locks (std::mutex included) so far.
    std::size_t lockCount() const;
};

// False where locks cannot be counted (under ThreadSanitizer, which owns the
// mutex functions); lock checks then pass vacuously.
bool locksAreCounted();

} // namespace testing_support
