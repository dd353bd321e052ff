/*
 * Gives each Mutex handle a recursive pthread mutex stored in a block of one shared pool. init
 * takes and prepares the block, lock and unlock use it, and destroy hands it back; without a
 * block, lock and unlock do nothing.
 */
#include "zolibs/gp/Mutex.h"

#include <new>
#include <pthread.h>

#include "zolibs/gp/RegularAllocator.h"

namespace ZO::GP {

struct Mutex::Block {
    pthread_mutex_t mutex;
    pthread_mutexattr_t attributes;
    bool initialised;
};

std::size_t Mutex::blockSize()
{
    return sizeof(Block);
}

DA::RegularAllocator& Mutex::pool()
{
    static DA::RegularAllocator allocator;
    return allocator;
}

bool Mutex::init()
{
    if (m_block != nullptr) {
        return true;
    }
    DA::RegularAllocator& allocator = pool();
    // Held across the check and the allocation, so the pool cannot be destroyed in between;
    // allocate locks again, which the allocator's recursive mutex permits.
    allocator.lock();
    if (!allocator.isInitialised()) {
        allocator.unlock();
        return false;
    }
    Block* block = nullptr;
    try {
        block = static_cast<Block*>(allocator.allocate());
    } catch (const std::bad_alloc&) {
        allocator.unlock();
        return false;
    }
    allocator.unlock();
    // Pool memory arrives with old contents, so the flag is set explicitly.
    block->initialised = false;
    pthread_mutexattr_init(&block->attributes);
    pthread_mutexattr_settype(&block->attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&block->mutex, &block->attributes);
    block->initialised = true;
    m_block = block;
    return true;
}

void Mutex::destroy()
{
    if (m_block == nullptr) {
        return;
    }
    // The system mutex must be torn down before free, which overwrites the start of the block with
    // a list link.
    if (m_block->initialised) {
        pthread_mutex_destroy(&m_block->mutex);
        pthread_mutexattr_destroy(&m_block->attributes);
        m_block->initialised = false;
    }
    DA::RegularAllocator& allocator = pool();
    allocator.lock();
    allocator.free(m_block);
    allocator.unlock();
    m_block = nullptr;
}

void Mutex::lock()
{
    if (m_block != nullptr) {
        pthread_mutex_lock(&m_block->mutex);
    }
}

void Mutex::unlock()
{
    if (m_block != nullptr) {
        pthread_mutex_unlock(&m_block->mutex);
    }
}

} // namespace ZO::GP
