/*
 * Keeps text in one malloc'd buffer with an explicit length. Assignments and substring cuts go
 * through assignBytes, which decides whether the present buffer can be reused. Comparisons and
 * searches run on the stored length, not on the terminator, and must allow for a null pointer when
 * that length is 0. Methods that return a String build a separate one and leave the source as it
 * was. Numbers pass through standard streams, while UTF-8 cutting and counting share one helper
 * that steps a character at a time.
 */
#include "vekit/base/String.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace zo::vekit {

namespace {

const char kEmptyText[] = "";

// The length in bytes of the character starting at bytes[at]: 1 for a byte
// that does not begin a well-formed sequence ending inside the text.
int64_t utf8CharacterLength(const char* text, int64_t length, int64_t at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = bytes[at];
    int64_t width = 1;
    // Only the lead byte selects the width. Continuation bytes (80 to BF), C0, C1 and anything
    // above F4 stay at 1.
    if (lead >= 0xC2 && lead <= 0xDF) {
        width = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        width = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        width = 4;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is never read past it: E2 82 as the last two bytes counts as two characters.
    if (width == 1 || at + width > length) {
        return 1;
    }
    for (int64_t i = 1; i < width; ++i) {
        if ((bytes[at + i] & 0xC0) != 0x80) {
            return 1;
        }
    }
    return width;
}

} // namespace

template <typename T> String toString(T value)
{
    std::ostringstream stream;
    // Default stream formatting keeps six significant digits, so 1234567.0 becomes "1.23457e+06"
    // and does not read back as the same number.
    stream << value;
    return String(stream.str());
}

// The header only declares the template, so a type without an instantiation here fails at link
// time.
template String toString<int>(int);
template String toString<float>(float);
template String toString<double>(double);

template <typename T> T fromString(const char* text, String::Manipulator manipulator)
{
    std::istringstream stream(text ? text : "");
    T value {};
    // Leading white space is skipped and reading stops at the first character that does not fit:
    // "12px" read as int gives 12.
    stream >> manipulator >> value;
    // An out-of-range number makes the stream store the nearest limit and fail; this check turns
    // that into 0, so "99999999999" read as a 32-bit int gives 0, not the maximum.
    if (stream.fail()) {
        return T {};
    }
    return value;
}

template int fromString<int>(const char*, String::Manipulator);
template float fromString<float>(const char*, String::Manipulator);
template double fromString<double>(const char*, String::Manipulator);
template unsigned int fromString<unsigned int>(const char*, String::Manipulator);
template uint64_t fromString<uint64_t>(const char*, String::Manipulator);

String::String(const char* text)
{
    if (text) {
        assignBytes(text, static_cast<int64_t>(std::strlen(text)));
    }
}

String::String(char c)
{
    assignBytes(&c, 1);
}

String::String(const String& other)
{
    // A copy of a string with no buffer has none either (records copy many).
    if (other.m_value != nullptr) {
        *this = other;
    }
}

String::String(String&& other) noexcept
    : m_value(std::exchange(other.m_value, nullptr))
    , m_allocLength(std::exchange(other.m_allocLength, 0))
    , m_stringLength(std::exchange(other.m_stringLength, 0))
{
}

String::String(const std::string& text)
    : String(text.c_str())
{
}

String::String(int value)
    : String(toString<int>(value))
{
}

String::String(float value)
    : String(toString<float>(value))
{
}

String::String(double value)
    : String(toString<double>(value))
{
}

String::~String()
{
    clear();
}

String& String::operator=(const String& other)
{
    // A length is never negative; saying so keeps GCC's bounds check quiet.
    if (this != &other && other.m_stringLength >= 0) {
        // A source without a buffer has a null pointer, hence the substitute. The target still
        // ends up owning a buffer, if only one byte for the terminator.
        assignBytes(other.m_value ? other.m_value : kEmptyText, other.m_stringLength);
    }
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        clear();
        m_value = std::exchange(other.m_value, nullptr);
        m_allocLength = std::exchange(other.m_allocLength, 0);
        m_stringLength = std::exchange(other.m_stringLength, 0);
    }
    return *this;
}

String& String::operator=(const char* text)
{
    return assign(text);
}

String& String::assign(const char* text)
{
    if (!text) {
        // Emptied, but the buffer is kept.
        if (m_value) {
            m_value[0] = '\0';
        }
        m_stringLength = 0;
        return *this;
    }
    assignBytes(text, static_cast<int64_t>(std::strlen(text)));
    return *this;
}

void String::assignBytes(const char* bytes, int64_t count)
{
    // The terminator needs a byte too, so an allocation of 4 holds at most 3 bytes: a count of 3
    // is written in place, a count of 4 allocates 5.
    if (count >= m_allocLength) {
        // Exactly the size needed, no spare capacity. The old buffer goes
        // only after the copy, in case the bytes came from it.
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(count) + 1));
        if (buffer && count > 0) {
            std::memcpy(buffer, bytes, static_cast<size_t>(count));
        }
        std::free(m_value);
        m_value = buffer;
        m_allocLength = buffer ? count + 1 : 0;
        m_stringLength = 0;
        // When allocation fails the old contents are already freed, and the string is left empty
        // with no buffer.
        if (!buffer) {
            return;
        }
    } else if (count > 0) {
        // The source may lie inside this same buffer, so the ranges can overlap; memcpy would not
        // be allowed here.
        std::memmove(m_value, bytes, static_cast<size_t>(count));
    }
    m_stringLength = count;
    m_value[count] = '\0';
}

void String::clear()
{
    std::free(m_value);
    m_value = nullptr;
    m_allocLength = 0;
    m_stringLength = 0;
}

const char* String::c_str() const
{
    if (m_value && m_stringLength > 0 && m_stringLength < m_allocLength) {
        return m_value;
    }
    return kEmptyText;
}

std::string String::toStdString() const
{
    return std::string(c_str());
}

bool String::operator==(const String& other) const
{
    if (m_stringLength != other.m_stringLength) {
        return false;
    }
    // Two empty strings are equal even if one has a buffer and the other none; the length test
    // also keeps null pointers away from memcmp.
    return m_stringLength == 0 || std::memcmp(m_value, other.m_value, static_cast<size_t>(m_stringLength)) == 0;
}

bool String::operator==(const char* text) const
{
    // Compared in place: this runs for every attribute of a large catalog.
    const std::size_t size = text != nullptr ? std::strlen(text) : 0;
    // A null text compares equal to an empty string.
    return static_cast<std::size_t>(m_stringLength) == size && (size == 0 || std::memcmp(m_value, text, size) == 0);
}

String String::operator+(const String& other) const
{
    String result;
    // Both lengths are known, so a single allocation of the exact size is enough. If it fails the
    // result is empty, not a partial join.
    const int64_t total = m_stringLength + other.m_stringLength;
    result.m_value = static_cast<char*>(std::malloc(static_cast<size_t>(total) + 1));
    if (!result.m_value) {
        return result;
    }
    result.m_allocLength = total + 1;
    if (m_stringLength > 0) {
        std::memcpy(result.m_value, m_value, static_cast<size_t>(m_stringLength));
    }
    if (other.m_stringLength > 0) {
        std::memcpy(result.m_value + m_stringLength, other.m_value, static_cast<size_t>(other.m_stringLength));
    }
    result.m_stringLength = total;
    result.m_value[total] = '\0';
    return result;
}

String String::format(const char* fmt, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (written < 0) {
        return String();
    }
    return String(buffer);
}

String String::toLower() const
{
    String result(*this);
    for (int64_t i = 0; i < result.m_stringLength; ++i) {
        char& c = result.m_value[i];
        // Only ASCII letters change. The bytes of multi-byte UTF-8 characters all lie outside this
        // range and stay intact.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

String String::removeCharacters(const String& set) const
{
    String result(*this);
    if (set.isEmpty() || result.isEmpty()) {
        return result;
    }
    int64_t kept = 0;
    for (int64_t i = 0; i < result.m_stringLength; ++i) {
        const char c = result.m_value[i];
        // Matching is per byte, so a multi-byte character in the set removes each of its bytes
        // wherever they occur. Kept bytes slide down over removed ones; kept never passes i, so no
        // unread byte is overwritten.
        if (!std::memchr(set.m_value, c, static_cast<size_t>(set.m_stringLength))) {
            result.m_value[kept++] = c;
        }
    }
    result.m_stringLength = kept;
    result.m_value[kept] = '\0';
    return result;
}

String String::left(long n) const
{
    // A character takes at least one byte, so n at or above the byte length already covers the
    // whole text without counting.
    if (n >= m_stringLength) {
        return *this;
    }
    if (n <= 0) {
        return String();
    }
    return substringUtf8(0, static_cast<unsigned>(n));
}

String String::right(long n) const
{
    if (n >= m_stringLength) {
        return *this;
    }
    if (n < 1) {
        return String();
    }
    String result;
    // Counted in bytes, so the cut can fall inside a multi-byte character.
    result.assignBytes(m_value + (m_stringLength - n), n);
    return result;
}

String String::mid(long index, long count) const
{
    if (count <= 0 || index < 0 || index >= m_stringLength) {
        return String();
    }
    // Comparing with the remaining length avoids computing index + count, which could overflow.
    // With length 5, index 3 and count 10, count becomes 2.
    if (count > m_stringLength - index) {
        count = static_cast<long>(m_stringLength - index);
    }
    String result;
    result.assignBytes(m_value + index, count);
    return result;
}

String String::substringUtf8(unsigned start, unsigned count) const
{
    if (m_stringLength == 0 || count == 0) {
        return String();
    }
    const unsigned end = start + count;
    int64_t startByte = -1;
    // Stays at the full length when the text ends before the requested characters do, which yields
    // everything from start onward.
    int64_t endByte = m_stringLength;
    unsigned character = 0;
    int64_t i = 0;
    while (i < m_stringLength) {
        // Positions are tested before stepping over the character. For "aéb" (4 bytes) with start
        // 1 and count 1, startByte becomes 1 and endByte 3, which selects both bytes of "é".
        if (character == start) {
            startByte = i;
        }
        if (character == end && endByte == m_stringLength) {
            endByte = i;
        }
        i += utf8CharacterLength(m_value, m_stringLength, i);
        ++character;
    }
    // A start beyond the last character never sets startByte, and the result is empty.
    if (startByte < 0 || endByte <= startByte) {
        return String();
    }
    String result;
    result.assignBytes(m_value + startByte, endByte - startByte);
    return result;
}

int64_t String::characterCount() const
{
    int64_t count = 0;
    for (int64_t i = 0; i < m_stringLength; i += utf8CharacterLength(m_value, m_stringLength, i)) {
        ++count;
    }
    return count;
}

int64_t String::find(char c) const
{
    for (int64_t i = 0; i < m_stringLength; ++i) {
        if (m_value[i] == c) {
            return i;
        }
    }
    return npos;
}

int64_t String::rfind(char c) const
{
    for (int64_t i = m_stringLength - 1; i >= 0; --i) {
        if (m_value[i] == c) {
            return i;
        }
    }
    return npos;
}

int64_t String::find(const String& needle) const
{
    // An empty needle is reported as not found, unlike std::string::find, which would answer 0.
    if (!m_value || !needle.m_value || needle.m_stringLength == 0) {
        return npos;
    }
    if (needle.m_stringLength > m_stringLength) {
        return npos;
    }
    const int64_t lastStart = m_stringLength - needle.m_stringLength;
    for (int64_t start = 0; start <= lastStart; ++start) {
        if (m_value[start] == needle.m_value[0]
            && std::memcmp(m_value + start, needle.m_value, static_cast<size_t>(needle.m_stringLength)) == 0) {
            return start;
        }
    }
    return npos;
}

bool String::split(const String& separator, const String& text, SimplePtrArray<String*>& pieces)
{
    String rest(text);
    // An empty separator skips the loop, so the text comes out as one piece.
    while (separator.m_value && !separator.isEmpty() && !rest.isEmpty()) {
        const int64_t match = rest.find(separator);
        if (match == npos) {
            break;
        }
        // A match at 0 means a leading or doubled separator and adds nothing: "a,,b" gives "a" and
        // "b". The array owns the new pieces, and those it already held remain.
        if (match > 0) {
            String* piece = new String();
            piece->assignBytes(rest.m_value, match);
            pieces.add(piece);
        }
        const int64_t after = match + separator.m_stringLength;
        String tail;
        tail.assignBytes(rest.m_value + after, rest.m_stringLength - after);
        rest = tail;
    }
    if (!rest.isEmpty()) {
        pieces.add(new String(rest));
    }
    return true;
}

String String::replace(const String& separator, const String& replacement) const
{
    SimplePtrArray<String*> pieces;
    split(separator, *this, pieces);
    String result;
    for (size_t i = 0; i < pieces.count(); ++i) {
        result = result + *pieces[i];
        // Because split drops empty pieces, replacing "," with ";" in ",a,,b" gives "a;b".
        if (i + 1 < pieces.count() || pieces.count() == 1) {
            result = result + replacement;
        }
    }
    return result;
}

int String::toInt() const
{
    if (isEmpty()) {
        return 0;
    }
    return fromString<int>(c_str(), std::dec);
}

float String::toFloat() const
{
    return fromString<float>(c_str(), std::dec);
}

double String::toDouble() const
{
    return fromString<double>(c_str(), std::dec);
}

unsigned int String::toUInt() const
{
    return fromString<unsigned int>(c_str(), std::dec);
}

uint64_t String::toUInt64(Manipulator manipulator) const
{
    // The manipulator sets the number base: with std::hex, "ff" gives 255.
    return fromString<uint64_t>(c_str(), manipulator);
}

} // namespace zo::vekit
