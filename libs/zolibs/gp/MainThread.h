#pragma once

#include "zolibs/gp/Thread.h"

namespace ZO::GP {

// The record of the thread that called Init_GP; it lives until Exit_GP.
class MainThread : public Thread {
public:
    MainThread();
    // The main thread runs nothing of its own.
    void run() override { }

    // The record, or null outside Init_GP ... Exit_GP.
    static MainThread* instance();
    // True on the thread that called Init_GP.
    static bool isMainThread();
};

} // namespace ZO::GP
