#pragma once

#include <string>

namespace zo::kesk {

// Every byte but letters, digits, '-', '.', '_' and '~' as '%' and two
// upper-case hexadecimal digits (RFC 3986 unreserved characters kept).
std::string percentEncode(const std::string& text);

} // namespace zo::kesk
