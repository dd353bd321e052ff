#pragma once

#include <string>

namespace zo::kesk {

// What a log line may show of a transfer address: scheme, host, port and
// path. The query and fragment (where tokens and codes travel) and any user
// name or password are left out; an address that does not parse shows as
// "(unreadable address)".
std::string loggableAddress(const std::string& url);

} // namespace zo::kesk
