#pragma once

#include <cstddef>
#include <string_view>

namespace zo::vekit {

// The length in bytes (1 to 4) of the well-formed UTF-8 sequence that starts
// at text[at], or 0 when the bytes there are not one: a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate or a value above
// U+10FFFF (RFC 3629).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

} // namespace zo::vekit
