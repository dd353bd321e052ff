#include "vekit/base/LogMessage.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vekit/base/Logger.h"

namespace zo::vekit {

void logMessage(const char* fmt, ...)
{
    char buffer[zo::logger::Logger::kMaxLineLength + 1];
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    std::fwrite(buffer, 1, std::strlen(buffer), stdout);
    std::fflush(stdout);
}

} // namespace zo::vekit
