#include "vekit/base/UserLine.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "vekit/base/Logger.h"

namespace zo::vekit {

void userText(const std::string& text)
{
    static std::mutex whole;
    std::lock_guard<std::mutex> lock(whole);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Into a file or a pipe standard output is fully buffered: flushed at
    // once, the line is there even when the process is killed next.
    std::fflush(stdout);
}

void userLine(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string line = zo::logger::Logger::formatLine(fmt, args);
    va_end(args);
    userText(line);
}

} // namespace zo::vekit
