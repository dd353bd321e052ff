#pragma once

#include <cstdint>
#include <ios>
#include <string>

#include "vekit/base/SimplePtrArray.h"

namespace zo::vekit {

// The byte string every subsystem passes around: an owned heap buffer with
// its own length, always NUL-terminated, deep-copied on every copy. Bytes are
// opaque; only left(), substringUtf8() and characterCount() read them as UTF-8.
//
// A default-constructed string owns no buffer; a string built from "" owns a
// one-byte buffer; an emptied string keeps its buffer. The allocation never
// shrinks except through clear() and destruction.
class String {
public:
    using Manipulator = std::ios_base& (*)(std::ios_base&);

    // Every search that finds nothing answers this.
    static constexpr int64_t npos = -1;

    String() = default;
    String(const char* text);
    String(char c);
    String(const String& other);
    // Takes the other's buffer; the other is left empty with no buffer.
    String(String&& other) noexcept;
    String(const std::string& text);
    explicit String(int value);
    explicit String(float value);
    explicit String(double value);
    virtual ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);
    String& assign(const char* text);

    // Frees the buffer; the string is then empty with no buffer.
    void clear();

    // The bytes, or one shared static "" when the string holds none; never null.
    const char* c_str() const;
    std::string toStdString() const;

    int64_t length() const { return m_stringLength; }
    bool isEmpty() const { return m_stringLength == 0; }
    // Bytes allocated for the buffer (0 without one); exposed for tests.
    int64_t allocatedLength() const { return m_allocLength; }

    bool operator==(const String& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    String operator+(const String& other) const;

    // printf-style formatting; a result over 255 characters is cut to 255.
    static String format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    String toLower() const;
    String removeCharacters(const String& set) const;
    // The first n UTF-8 characters.
    String left(long n) const;
    // The last n bytes.
    String right(long n) const;
    // count bytes from byte index; the range is clamped to the string.
    String mid(long index, long count) const;
    // count UTF-8 characters from character start. Here and in left() and
    // characterCount(), a byte that does not begin a complete, well-formed
    // sequence counts as one character, so damaged text is still cut.
    String substringUtf8(unsigned start, unsigned count) const;
    // The number of UTF-8 characters.
    int64_t characterCount() const;

    int64_t find(char c) const;
    int64_t rfind(char c) const;
    int64_t find(const String& needle) const;

    // Appends a new string for every non-empty piece of text between
    // occurrences of separator. Always succeeds.
    static bool split(const String& separator, const String& text, SimplePtrArray<String*>& pieces);
    // Splits at separator and joins the pieces with replacement; a text that
    // splits into a single piece gets replacement appended.
    String replace(const String& separator, const String& replacement) const;

    int toInt() const;
    float toFloat() const;
    double toDouble() const;
    unsigned int toUInt() const;
    uint64_t toUInt64(Manipulator manipulator) const;

private:
    void assignBytes(const char* bytes, int64_t count);

    char* m_value = nullptr;
    int64_t m_allocLength = 0;
    int64_t m_stringLength = 0;
};

// Decimal text of a value as the standard output stream writes it by default.
template <typename T> String toString(T value);

// The value the standard input stream reads from text with the manipulator;
// 0 when nothing valid can be read.
template <typename T> T fromString(const char* text, String::Manipulator manipulator);

} // namespace zo::vekit
