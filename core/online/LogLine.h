#pragma once

#include "vekit/base/Logger.h"

namespace zo::kesk {

// One log line from a format with one text in it.
inline void logLine(const char* format, const char* text)
{
    zo::logger::Logger::instance().logf(format, text);
}

} // namespace zo::kesk
