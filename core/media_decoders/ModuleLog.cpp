/*
 * Formats each line into a 256-byte buffer, cutting longer ones, and passes it to the function set
 * last; without one, lines are dropped.
 */
#include "core/media_decoders/ModuleLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace zo::kesk {

namespace {
std::atomic<DecoderModuleLog> g_log { nullptr };
}

void setModuleLog(DecoderModuleLog log)
{
    g_log.store(log);
}

void moduleLogf(const char* fmt, ...)
{
    // Loaded once, so the pointer tested is the pointer called.
    const DecoderModuleLog log = g_log.load();
    if (log == nullptr) {
        return;
    }
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    log(line);
}

} // namespace zo::kesk
