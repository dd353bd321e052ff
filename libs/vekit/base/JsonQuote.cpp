/*
 * Builds the literal in one pass over the bytes: ASCII is escaped or copied one byte at a time,
 * while a valid multi-byte UTF-8 sequence is copied whole.
 */
#include "vekit/base/JsonQuote.h"

#include <cstdint>
#include <cstdio>

#include "vekit/base/Utf8Sequence.h"

namespace zo::vekit {

namespace {

const char* const kReplacement = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

std::string jsonQuote(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        const size_t length = zo::vekit::utf8SequenceLength(text, i);
        if (length == 0) {
            // Only one byte is skipped, so a valid character right after a broken byte survives.
            out += kReplacement;
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    out += '"';
    return out;
}

} // namespace zo::vekit
