#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zo::kesk {

// Return addresses of a sign-in page arrive from any program that opens the
// application's scheme: they are parsed by hand, in one linear pass, and
// refused above this length.
constexpr std::size_t kMaxReturnAddressBytes = 8192;

// The value of the first query parameter called name in address ("...?a=1&b=2#f"):
// the bytes after "name=" up to the next '&' or '#', as written (no
// percent-decoding). Empty when the parameter is absent or the address is
// longer than kMaxReturnAddressBytes.
std::optional<std::string> queryParameter(const std::string& address, const std::string& name);

} // namespace zo::kesk
