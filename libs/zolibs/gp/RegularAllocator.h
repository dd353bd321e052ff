#pragma once

#include "zolibs/gp/RegularAllocatorBase.h"

namespace ZO::GP::DA {

// The fixed-size block allocator over the heap. Owners call destroy() before
// the allocator goes away; the destructor gives back what is left.
class RegularAllocator : public DETAIL::RegularAllocatorBase {
public:
    RegularAllocator() = default;
    ~RegularAllocator() override;

protected:
    void* allocateChunk(std::size_t size) override;
    void freeChunk(void* chunk) override;
};

} // namespace ZO::GP::DA
