#pragma once

#include <mutex>

#include "zolibs/gp/Mutex.h"

namespace ZO::RDV {

// The driver list's recursive mutex: a general-purpose library mutex when the
// library is running, else a standard recursive mutex (tests and tools that
// never start the library still get real locking).
class DriverMutex {
public:
    DriverMutex()
        : m_useLibrary(m_library.init())
    {
    }
    ~DriverMutex()
    {
        if (m_useLibrary)
            m_library.destroy();
    }
    DriverMutex(const DriverMutex&) = delete;
    DriverMutex& operator=(const DriverMutex&) = delete;

    void lock()
    {
        if (m_useLibrary)
            m_library.lock();
        else
            m_fallback.lock();
    }
    void unlock()
    {
        if (m_useLibrary)
            m_library.unlock();
        else
            m_fallback.unlock();
    }

private:
    ZO::GP::Mutex m_library;
    std::recursive_mutex m_fallback;
    bool m_useLibrary;
};

} // namespace ZO::RDV
