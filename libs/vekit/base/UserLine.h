#pragma once

#include <string>

namespace zo::vekit {

// A line for the person running the program, on standard output: what they
// can act on (an error they can fix, why the program ends, how to stop it).
// Formatted like Logger::logf (at most 254 characters, no line end added)
// and written whole, so that lines of concurrent threads never interleave.
// The log, which is the developer's, goes to standard error instead; a line
// written here is not repeated there.
void userLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The same for a text written whole, past the formatted line's limit; it
// ends with the line end it brings.
void userText(const std::string& text);

} // namespace zo::vekit
