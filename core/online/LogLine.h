#pragma once

#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

// One log line from a format with one text in it; the text may come from
// outside, so no control character of it reaches the log.
inline void logLine(const char* format, const char* text)
{
    zo::logger::Logger::instance().logf(format, zo::vekit::loggableText(text != nullptr ? text : "").c_str());
}

} // namespace zo::kesk
