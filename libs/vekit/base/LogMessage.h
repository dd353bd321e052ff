#pragma once

namespace zo::vekit {

// Debug print to standard error, independent of the logger: formatted like
// Logger::logf (at most 254 characters) and written unchanged, with no line
// end added. Standard output is the log's alone.
void logMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Takes the same arguments as logMessage and does nothing; stands where a
// debug print is switched off.
inline void logNothing(const char*, ...) { }

} // namespace zo::vekit
