#pragma once

#include <string>

namespace zo::vekit {

// The text as a JSON string literal, quotes included: quotes, backslashes
// and control characters escaped, invalid UTF-8 replaced by U+FFFD, so any
// byte sequence gives valid JSON.
std::string jsonQuote(const std::string& text);

} // namespace zo::vekit
