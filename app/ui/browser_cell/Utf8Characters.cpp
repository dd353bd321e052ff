/*
 * Steps through a text one character at a time, so that it can be counted or cut between
 * characters. Both public functions advance by characterLength, so they agree on where characters
 * end.
 */
#include "Utf8Characters.h"

#include <string>

namespace zo::kesk {

namespace {

// The length of the character starting at bytes[at]: 1 for a byte that does
// not begin a well-formed sequence that ends inside the text.
std::size_t characterLength(const unsigned char* bytes, std::size_t length, std::size_t at)
{
    const unsigned char lead = bytes[at];
    std::size_t width = 1;
    // 0xC0 and 0xC1 could only begin overlong forms and leads above 0xF4 would pass U+10FFFF, so
    // they keep width 1, as do ASCII and stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        width = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        width = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        width = 4;
    }
    // Must come before the loop, which reads up to width - 1 bytes past the lead.
    if (width == 1 || at + width > length) {
        return 1;
    }
    for (std::size_t i = 1; i < width; ++i) {
        // Continuation bytes have the form 10xxxxxx. E2 82 41 fails at 41, so E2 counts alone,
        // then 82, then 41: three characters.
        if ((bytes[at + i] & 0xC0) != 0x80) {
            return 1;
        }
    }
    return width;
}

} // namespace

std::size_t utf8CharacterCount(const zo::vekit::String& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    const auto length = static_cast<std::size_t>(text.length());
    std::size_t count = 0;
    for (std::size_t at = 0; at < length; at += characterLength(bytes, length, at)) {
        ++count;
    }
    return count;
}

zo::vekit::String utf8Prefix(const zo::vekit::String& text, std::size_t count)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    const auto length = static_cast<std::size_t>(text.length());
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < length; ++taken) {
        at += characterLength(bytes, length, at);
    }
    if (at >= length) {
        return text;
    }
    return zo::vekit::String(std::string(text.c_str(), at));
}

} // namespace zo::kesk
