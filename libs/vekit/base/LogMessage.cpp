/*
 * Shares the logger's line formatter but writes straight to stderr and flushes, so it works while
 * the logger is stopped.
 */
#include "vekit/base/LogMessage.h"

#include <cstdarg>
#include <cstdio>

#include "vekit/base/Logger.h"

namespace zo::vekit {

void logMessage(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string line = zo::logger::Logger::formatLine(fmt, args);
    va_end(args);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace zo::vekit
