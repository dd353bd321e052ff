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
// The owner starts it and joins it before the object goes.
class Thread : public ThreadDefinitions {
public:
    Thread() = default;
    ~Thread() override = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual void run() = 0;

    // Runs run() on a new thread named name (the system shows the first 15
    // characters) with the scheduling policy and priority. When the system
    // refuses them (no real-time rights) the thread starts with default
    // scheduling: policy() then reads SCHED_OTHER and priority() 0. False only
    // when no thread could be created at all.
    bool start(const std::string& name, int policy, int priority);
    // Waits for run() to return; nothing when not started.
    void join();
    bool isStarted() const { return m_started; }

    pthread_t handle() const { return m_handle; }
    int policy() const { return m_policy; }
    int priority() const { return m_priority; }
    const std::string& name() const { return m_name; }

protected:
    pthread_t m_handle {};
    int m_policy = 0;
    int m_priority = kDefaultPriority;
    std::string m_name;

private:
    static void* entry(void* self);
    bool m_started = false;
};

} // namespace ZO::GP
