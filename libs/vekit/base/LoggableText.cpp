/*
 * Escapes byte by byte. Doubling the backslash keeps the result unambiguous: a tab becomes \x09,
 * while those four characters in the input become \\x09. Bytes from 0x80 up pass unchanged.
 */
#include "vekit/base/LoggableText.h"

namespace zo::vekit {

std::string loggableText(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace zo::vekit
