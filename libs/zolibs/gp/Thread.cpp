/*
 * Creates a POSIX thread that runs a derived class's run(), first with the requested scheduling
 * and then, if that is refused, with default attributes.
 */
#include "zolibs/gp/Thread.h"

#include <sched.h>

namespace ZO::GP {

void* Thread::entry(void* self)
{
    static_cast<Thread*>(self)->run();
    return nullptr;
}

bool Thread::start(const std::string& name, int policy, int priority)
{
    // A second start() before join() would overwrite m_handle and leave the first thread with
    // nobody to join it.
    if (m_started) {
        return false;
    }
    m_name = name;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    sched_param param {};
    param.sched_priority = priority;
    // Without the explicit setting the new thread inherits its creator's scheduling, and the
    // policy and priority set below are ignored.
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, policy);
    pthread_attr_setschedparam(&attributes, &param);
    int result = pthread_create(&m_handle, &attributes, &Thread::entry, this);
    pthread_attr_destroy(&attributes);
    if (result == 0) {
        m_policy = policy;
        m_priority = priority;
    } else {
        result = pthread_create(&m_handle, nullptr, &Thread::entry, this);
        m_policy = SCHED_OTHER;
        m_priority = 0;
    }
    if (result != 0) {
        return false;
    }
    // Linux takes at most 15 characters plus the terminator here; a longer name makes the call
    // fail and sets nothing.
    pthread_setname_np(m_handle, name.substr(0, 15).c_str());
    m_started = true;
    return true;
}

void Thread::join()
{
    if (m_started) {
        pthread_join(m_handle, nullptr);
        m_started = false;
    }
}

} // namespace ZO::GP
