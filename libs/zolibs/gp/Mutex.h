#pragma once

#include <cstddef>

namespace ZO::GP {

namespace DA {
class RegularAllocator;
}

// A recursive mutex whose storage comes from the library's mutex pool
// (Init_GP must have run). The handle is one pointer; the owner calls
// destroy() before Exit_GP, since the destructor does nothing.
class Mutex {
public:
    Mutex() = default;
    ~Mutex() = default;

    // True when the handle holds a block already; false when the library is
    // not initialised or the pool cannot give a block.
    bool init();
    void destroy();
    void lock();
    void unlock();
    bool isInitialised() const { return m_block != nullptr; }

    // The pool every mutex block comes from.
    static DA::RegularAllocator& pool();
    // Bytes of one pool block: the system mutex, its attributes and a flag.
    static std::size_t blockSize();

private:
    struct Block;
    Block* m_block = nullptr;
};

} // namespace ZO::GP
