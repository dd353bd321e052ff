#pragma once

#include <mutex>

// One mutex that its owner locks and unlocks by hand around a shared
// resource; destroyed with its owner.
class MutexToken {
public:
    MutexToken() = default;
    MutexToken(const MutexToken&) = delete;
    MutexToken& operator=(const MutexToken&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};
