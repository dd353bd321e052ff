/*
 * Flushes the C++ and C streams, runs the leak check where a sanitizer is built in, then leaves
 * through _Exit, which runs no static destructors or atexit handlers.
 */
#include "app/shell/startup/ProcessEnd.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#define TURNOVA_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TURNOVA_LEAK_CHECK 1
#endif
#endif

#ifdef TURNOVA_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace zo::kesk {

void endProcessAfterShutdown(int status)
{
    std::cout.flush();
    std::cerr.flush();
    // A null pointer flushes every open C output stream, files included.
    std::fflush(nullptr);
#ifdef TURNOVA_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

} // namespace zo::kesk
