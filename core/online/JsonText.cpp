/*
 * Does the byte-level work of the JSON reader. compact first rewrites the input: white space
 * outside strings is dropped, a comment is put between two '#' marks, and an escaped quote is
 * disguised with kQuoteMarker. The scanners depend on that form, since they take the next quote as
 * the end of a string without looking for backslashes. parseRoot checks the outer brackets and the
 * depth, findTopLevel finds the commas and colons at which a container is cut, and unescape turns
 * the marker back into a quote when a name or value is taken out.
 */
#include "core/online/JsonText.h"

#include <cstdlib>
#include <cstring>

namespace zo::kesk::JsonText {

namespace {

// Stands after a backslash in place of an escaped quote. compact writes it and unescape reads it,
// so both must agree on it.
constexpr char kQuoteMarker = 0x01;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    // strchr also finds the terminating NUL of the list, so 0 has to be ruled out separately.
    return std::strchr("0123456789ABCDEFabcdef", c) != nullptr && c != 0;
}

void appendUtf8(std::string& out, unsigned long code)
{
    // 0xE9 takes two bytes, 0xC3 0xA9: shifted right by six it is 3, and its low six bits are
    // 0x29. Four hex digits reach 0xFFFF, so three bytes are the longest form needed.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | ((code >> 12) & 0x0F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The end of the string that opens at text[begin] (a quote): one past its
// closing quote, or kNotFound when end comes first.
size_t skipString(const std::string& text, size_t begin, size_t end)
{
    // A plain search is enough, because compact has replaced the escaped quotes.
    for (size_t i = begin + 1; i < end; ++i) {
        if (text[i] == '"') {
            return i + 1;
        }
    }
    return kNotFound;
}

// One past the bracket that closes the one at text[begin].
size_t skipBrackets(const std::string& text, size_t begin, size_t end, char open, char close)
{
    // Counts one kind of bracket and passes over the other, so [{] counts as closed here. Strings
    // are skipped whole, so a bracket inside quotes does not change the depth.
    int depth = 0;
    size_t i = begin;
    while (i < end) {
        const char c = text[i];
        if (c == '"') {
            i = skipString(text, i, end);
            if (i == kNotFound) {
                return kNotFound;
            }
            continue;
        }
        if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return kNotFound;
}

// Checks digits, one '.' and one exponent from pos to the end.
bool isNumberTail(const std::string& s, size_t pos, bool dotTaken, bool exponentTaken)
{
    const size_t n = s.size();
    while (pos < n) {
        const char c = s[pos];
        if (isDigit(c)) {
            ++pos;
        } else if (c == '.') {
            // A dot may come once and not after the exponent: 1.5e3 passes, 1e3.5 does not.
            if (dotTaken || exponentTaken) {
                return false;
            }
            dotTaken = true;
            ++pos;
        } else if (c == 'e' || c == 'E') {
            if (exponentTaken) {
                return false;
            }
            exponentTaken = true;
            // A digit must follow the e, directly or after a sign, so 1e and 1e+ fail.
            if (pos + 1 < n && isDigit(s[pos + 1])) {
                pos += 2;
            } else if (pos + 2 < n && (s[pos + 1] == '+' || s[pos + 1] == '-') && isDigit(s[pos + 2])) {
                pos += 3;
            } else {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

std::string compact(const char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '"') {
            out += c;
            ++i;
            bool closed = false;
            while (i < length) {
                const char s = text[i];
                if (s == '\\') {
                    out += s;
                    if (i + 1 < length) {
                        // The backslash and the byte after it are taken as a pair. In "a\\" the
                        // second backslash therefore belongs to the first and the quote after it
                        // closes the string.
                        out += text[i + 1] == '"' ? kQuoteMarker : text[i + 1];
                    }
                    i += 2;
                    continue;
                }
                out += s;
                ++i;
                if (s == '"') {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                return out;
            }
            continue;
        }
        const char next = i + 1 < length ? text[i + 1] : 0;
        if (c == '/' && next == '*') {
            out += '#';
            size_t j = i + 2;
            while (j + 1 < length && !(text[j] == '*' && text[j + 1] == '/')) {
                ++j;
            }
            // An unclosed comment takes the rest of the input, and its closing mark is added here.
            if (j + 1 >= length) {
                out.append(text + i + 2, length - (i + 2));
                out += '#';
                return out;
            }
            out.append(text + i + 2, j - (i + 2));
            out += '#';
            i = j + 2;
            continue;
        }
        if ((c == '/' && next == '/') || c == '#') {
            const size_t start = i + (c == '#' ? 1 : 2);
            size_t j = start;
            while (j < length && text[j] != '\n') {
                ++j;
            }
            out += '#';
            out.append(text + start, j - start);
            out += '#';
            if (j >= length) {
                return out;
            }
            // Goes on at the newline, which is then dropped as white space.
            i = j;
            continue;
        }
        // A lone slash, a control byte or a byte above 0x7E ends the text without an error, and
        // parseRoot judges what was collected. {"a":1} followed by a NUL still parses, while a
        // UTF-8 byte order mark at the start leaves an empty text.
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            return out;
        }
        out += c;
        ++i;
    }
    return out;
}

size_t takeComments(const std::string& text, size_t begin, size_t end, std::string& comment)
{
    size_t pos = begin;
    // Adjacent comments are joined with a newline: for #a##b#1 the comment becomes a and b on two
    // lines, and the result is 6, the position of the 1. An empty comment adds nothing.
    while (pos < end && text[pos] == '#') {
        size_t close = pos + 1;
        while (close < end && text[close] != '#') {
            ++close;
        }
        // An unclosed run takes the rest of the part.
        const size_t textEnd = close < end ? close : end;
        if (textEnd > pos + 1) {
            if (!comment.empty()) {
                comment += '\n';
            }
            comment.append(text, pos + 1, textEnd - pos - 1);
        }
        pos = close < end ? close + 1 : end;
    }
    return pos;
}

bool parseRoot(std::string& work, std::string& comment)
{
    const size_t start = takeComments(work, 0, work.size(), comment);
    work.erase(0, start);
    if (work.size() < 2) {
        return false;
    }
    const char open = work.front();
    const char close = work.back();
    if (!((open == '[' && close == ']') || (open == '{' && close == '}'))) {
        return false;
    }
    // Both kinds of bracket count towards one depth, and siblings do not add up: [[],[]] reaches
    // 2. Whether the brackets match is not checked here; malformed parts turn into null nodes when
    // they are split.
    int depth = 0;
    for (size_t i = 0; i < work.size(); ++i) {
        const char c = work[i];
        if (c == '"') {
            const size_t after = skipString(work, i, work.size());
            // An unclosed string ends the count but does not fail the parse.
            if (after == kNotFound) {
                break;
            }
            // The loop's own increment then moves to the byte after the closing quote.
            i = after - 1;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

size_t findTopLevel(const std::string& text, size_t begin, size_t end, char wanted)
{
    size_t i = begin;
    while (i < end) {
        const char c = text[i];
        // Strings and nested brackets are jumped over whole. In {"a":[1,2],"b":3}, a search for a
        // comma from 5 gives 10, not the 7 inside the array.
        if (c == '"') {
            i = skipString(text, i, end);
        } else if (c == wanted) {
            return i;
        } else if (c == '[') {
            i = skipBrackets(text, i, end, '[', ']');
        } else if (c == '{') {
            i = skipBrackets(text, i, end, '{', '}');
        } else if (c == ']' || c == '}') {
            // A closing bracket that was not opened within the range ends the search, so a wanted
            // byte after it is not found.
            return kNotFound;
        } else {
            ++i;
        }
        if (i == kNotFound) {
            return kNotFound;
        }
    }
    return kNotFound;
}

bool isNumber(const std::string& s)
{
    const size_t n = s.size();
    if (n == 0) {
        return false;
    }
    const char c = s[0];
    // A digit must follow the sign, so -.5 fails although .5 passes. Signed hex such as -0x1 fails
    // too, at the x.
    if (c == '+' || c == '-') {
        if (n < 2 || !isDigit(s[1])) {
            return false;
        }
        return s[1] == '0' ? isNumberTail(s, 2, false, false) : isNumberTail(s, 1, false, false);
    }
    if (c >= '1' && c <= '9') {
        return isNumberTail(s, 0, false, false);
    }
    if (c == '.') {
        return isNumberTail(s, 1, true, false);
    }
    if (c != '0') {
        return false;
    }
    if (n == 1) {
        return true;
    }
    const char c1 = s[1];
    if (c1 == '.') {
        return isNumberTail(s, 2, true, false);
    }
    // After a leading 0 the digits must stay below 8: 017 passes, while 08 fails and becomes a
    // null node in addChild.
    if (c1 >= '1' && c1 <= '7') {
        for (size_t i = 2; i < n; ++i) {
            if (s[i] < '0' || s[i] > '7') {
                return false;
            }
        }
        return true;
    }
    if (c1 == 'e' || c1 == 'E') {
        if (n < 3 || !(s[2] == '+' || s[2] == '-' || isDigit(s[2]))) {
            return false;
        }
        // The exponent is passed on as taken, so neither a dot nor a second e may follow.
        return isNumberTail(s, 3, false, true);
    }
    if (c1 == 'x') {
        for (size_t i = 2; i < n; ++i) {
            if (!isHexDigit(s[i])) {
                return false;
            }
        }
        return true;
    }
    return false;
}

std::string unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            break; // a backslash at the very end gives nothing
        }
        const char e = text[i + 1];
        // Moves past the backslash and the byte after it before the switch, so the cases below
        // find their digits at i, or at i - 1 for octal.
        i += 2;
        switch (e) {
        case kQuoteMarker:
            out += '"';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        case 'u': {
            // Near the end fewer than four bytes may be left. strtoul stops at the first byte that
            // is no hex digit, but the bytes taken are consumed either way.
            const size_t count = n - i < 4 ? n - i : 4;
            const std::string digits = text.substr(i, count);
            appendUtf8(out, std::strtoul(digits.c_str(), nullptr, 16));
            i += count;
            break;
        }
        case 'x': {
            // i points after the 'x'; four bytes counting the 'x' are needed.
            if (n - (i - 1) >= 4) {
                const std::string digits = text.substr(i, 2);
                out += static_cast<char>(std::strtoul(digits.c_str(), nullptr, 16));
                i += 2;
            } else {
                out += '\0';
            }
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                const size_t at = i - 1; // the first digit
                if (n - at >= 4) {
                    // \101 with more text after it gives 64 + 0 + 1 = 65, the letter A. The mask
                    // keeps the low byte, so \777, which is 511, gives 255.
                    const int value = (text[at] - '0') * 64 + (text[at + 1] - '0') * 8 + (text[at + 2] - '0');
                    out += static_cast<char>(value & 0xFF);
                    i = at + 3;
                } else {
                    out += '\0';
                }
            } else {
                out += e; // '\\', '/', and any other byte stand for themselves
            }
            break;
        }
    }
    return out;
}

} // namespace zo::kesk::JsonText
