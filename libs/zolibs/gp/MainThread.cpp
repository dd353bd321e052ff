/*
 * Records the constructing thread's handle and compares later callers with it through
 * pthread_equal.
 */
#include "zolibs/gp/MainThread.h"

#include "zolibs/gp/Init_GP.h"

namespace ZO::GP {

MainThread::MainThread()
{
    m_handle = pthread_self();
}

bool MainThread::isMainThread()
{
    MainThread* main = instance();
    return main != nullptr && pthread_equal(main->handle(), pthread_self());
}

} // namespace ZO::GP
