#pragma once

#include <string>
#include <string_view>

namespace zo::vekit {

// Text from outside (a service's answer, a file others write) made safe for
// one log line: every control character (line breaks, tabs, escape
// sequences, DEL) becomes "\xNN", and a backslash "\\", so no such text can
// end a line early, forge another or drive a terminal.
std::string loggableText(std::string_view text);

} // namespace zo::vekit
