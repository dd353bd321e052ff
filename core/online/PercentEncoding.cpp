/*
 * Escapes text for use inside a URL, one byte at a time.
 */
#include "core/online/PercentEncoding.h"

namespace zo::kesk {

std::string percentEncode(const std::string& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so bytes from 0x80 up give table indexes of 0 to 15: the UTF-8 pair C3 A9 becomes
    // %C3%A9.
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0x0F];
        }
    }
    return out;
}

} // namespace zo::kesk
