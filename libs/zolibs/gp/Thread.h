#pragma once

#include <pthread.h>
#include <string>

namespace ZO::GP {

// Constants shared by the library's threads.
struct ThreadDefinitions {
    virtual ~ThreadDefinitions() = default;
    static constexpr int kDefaultPriority = 31;
};

// A thread of the library: its system handle, two scheduling settings and a name.
class Thread : public ThreadDefinitions {
public:
    Thread() = default;
    ~Thread() override = default;
    virtual void run() = 0;

    pthread_t handle() const { return m_handle; }
    int policy() const { return m_policy; }
    int priority() const { return m_priority; }
    const std::string& name() const { return m_name; }

protected:
    pthread_t m_handle {};
    int m_policy = 0;
    int m_priority = kDefaultPriority;
    std::string m_name;
};

} // namespace ZO::GP
