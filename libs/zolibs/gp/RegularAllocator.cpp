/*
 * Backs the block pool with malloc and free, and empties it while freeChunk is still overridden.
 */
#include "zolibs/gp/RegularAllocator.h"

#include <cstdlib>

namespace ZO::GP::DA {

RegularAllocator::~RegularAllocator()
{
    destroy();
}

void* RegularAllocator::allocateChunk(std::size_t size)
{
    return std::malloc(size);
}

void RegularAllocator::freeChunk(void* chunk)
{
    std::free(chunk);
}

} // namespace ZO::GP::DA
