/*
 * Makes text fit for an XML 1.0 file. A first pass only tests the text, so a string that is
 * already fine is copied as it is; otherwise a second pass rebuilds it character by character,
 * dropping control characters and putting U+FFFD in place of what is not allowed. Both passes
 * share the same two predicates, which keeps isXmlText true for whatever xmlText returns.
 */
#include "vekit/base/XmlText.h"

#include "vekit/base/Utf8Sequence.h"

namespace zo::vekit {

namespace {

const char* const kReplacement = "\xEF\xBF\xBD"; // U+FFFD

bool isDroppedControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The length of the character at text[i] when XML 1.0 allows it (well-formed
// UTF-8, not U+FFFE or U+FFFF), else 0.
std::size_t xmlCharacterLength(std::string_view text, std::size_t i)
{
    const std::size_t length = utf8SequenceLength(text, i);
    const bool nonCharacter = length == 3 && static_cast<unsigned char>(text[i]) == 0xEF
        && static_cast<unsigned char>(text[i + 1]) == 0xBF && static_cast<unsigned char>(text[i + 2]) >= 0xBE;
    return nonCharacter ? 0 : length;
}

} // namespace

bool isXmlText(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80) {
            ++i; // most of a file: no call per byte
            continue;
        }
        const std::size_t length = xmlCharacterLength(text, i);
        // Control characters are well-formed one-byte UTF-8, so their length is 1 and they need a
        // test of their own.
        if (length == 0 || isDroppedControl(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string xmlText(std::string_view text, bool* changed)
{
    if (isXmlText(text)) {
        return std::string(text);
    }
    // The flag is set but never cleared here: the caller must start it at false, and can gather
    // several calls in one flag.
    if (changed != nullptr) {
        *changed = true;
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        if (isDroppedControl(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const std::size_t length = xmlCharacterLength(text, i);
        if (length == 0) {
            out += kReplacement;
            // Only one byte is passed over, so U+FFFE (EF BF BE) comes out as three replacements,
            // one for each of its bytes.
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

} // namespace zo::vekit
