#pragma once

#include <cstddef>

namespace testing_support {

// Counts every operator new of the calling thread while a guard lives, so a
// test can show that a real-time path allocates nothing.
class AllocationGuard {
public:
    AllocationGuard();
    ~AllocationGuard();
    std::size_t count() const;
};

} // namespace testing_support
