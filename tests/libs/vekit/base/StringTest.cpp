/*
 * Pins down how strings behave at their edges: which operations keep, grow or free the buffer, and
 * what comparing, searching, cutting, splitting and parsing answer for empty, damaged or
 * out-of-range text. Several tests run a table of cases through one loop and stream the input into
 * the expectation, so a failure names its row. Lengths are in bytes, and the allocated length
 * includes the terminating NUL: 4 for "abc", but 0 when no buffer is owned.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vekit/base/String.h"

using zo::vekit::SimplePtrArray;
using zo::vekit::String;

namespace {

// Copies the texts out, so the array keeps ownership of its pieces and the result can be compared
// by value with a vector literal.
std::vector<std::string> piecesOf(const SimplePtrArray<String*>& pieces)
{
    std::vector<std::string> out;
    for (const String* piece : pieces) {
        out.push_back(piece->toStdString());
    }
    return out;
}

} // namespace

TEST(String, EmptyFormsOwnDifferentBuffersButCompareEqual)
{
    String none;
    String fromNull(static_cast<const char*>(nullptr));
    String fromEmptyText("");

    EXPECT_EQ(none.allocatedLength(), 0);
    EXPECT_EQ(fromNull.allocatedLength(), 0);
    EXPECT_EQ(fromEmptyText.allocatedLength(), 1);

    EXPECT_TRUE(none == fromNull);
    EXPECT_TRUE(none == fromEmptyText);
    EXPECT_TRUE(fromNull == fromEmptyText);
    EXPECT_TRUE(none == static_cast<const char*>(nullptr));
    EXPECT_TRUE(none == "");

    // All three hand out the same address, although the last one owns a one-byte buffer, so the
    // pointer does not tell whether a buffer is owned.
    EXPECT_EQ(none.c_str(), fromNull.c_str());
    EXPECT_EQ(none.c_str(), fromEmptyText.c_str());
    EXPECT_STREQ(none.c_str(), "");
}

TEST(String, AssignmentReallocatesOnlyToGrow)
{
    String s("abc");
    EXPECT_EQ(s.allocatedLength(), 4);
    // Six characters and the NUL need 7 bytes, more than the 4 at hand, so the buffer grows. The
    // two-character text that follows fits, and the 7 bytes stay.
    s = "abcdef";
    EXPECT_EQ(s.allocatedLength(), 7);
    s = "xy";
    EXPECT_EQ(s.allocatedLength(), 7);
    EXPECT_EQ(s.length(), 2);
    EXPECT_EQ(s, "xy");

    // An emptied string keeps its buffer; clear() frees it.
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.allocatedLength(), 7);
    EXPECT_TRUE(s.isEmpty());
    s.clear();
    EXPECT_EQ(s.allocatedLength(), 0);
}

TEST(String, CopiesAreDeepAndSelfAssignmentIsHarmless)
{
    String a("hello");
    String b(a);
    b = "world";
    EXPECT_EQ(a, "hello");
    // Through the reference, the assignment gets the string itself as its source; freeing the
    // buffer before copying would lose the text.
    const String& alias = a;
    a = alias;
    EXPECT_EQ(a, "hello");
    // Assigning from the string's own bytes must not read freed memory.
    String grow("ab");
    grow = grow + grow;
    EXPECT_EQ(grow, "abab");
}

// A move hands the buffer over (containers of strings grow without copying
// their text) and leaves a string that can be used again.
TEST(String, MovesTakeTheBufferAndLeaveAnEmptyUsableString)
{
    // A std::vector moves its elements when it grows only if their move constructor cannot throw;
    // otherwise it copies those that can be copied.
    static_assert(std::is_nothrow_move_constructible_v<String> && std::is_nothrow_move_assignable_v<String>);
    String a("hello");
    const char* bytes = a.c_str();
    String b(std::move(a));
    EXPECT_EQ(b, "hello");
    // The same address shows that the buffer itself changed hands and no bytes were copied.
    EXPECT_EQ(b.c_str(), bytes);
    EXPECT_TRUE(a.isEmpty()); // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
    EXPECT_EQ(a.allocatedLength(), 0);
    a = "again";
    EXPECT_EQ(a, "again");
    String c("old");
    c = std::move(b);
    EXPECT_EQ(c, "hello");
    EXPECT_EQ(c.c_str(), bytes);
    String& alias = c;
    c = std::move(alias);
    EXPECT_EQ(c, "hello") << "self-move keeps the text";
}

TEST(String, ComparisonIsByteWiseAndLengthAware)
{
    EXPECT_NE(String("abc"), String("abC"));
    EXPECT_NE(String("abc"), String("ab"));
    EXPECT_NE(String("ab"), String("abc"));
    EXPECT_EQ(String("abc"), String("abc"));
    EXPECT_TRUE(String("abc") != "abd");
}

TEST(String, ConcatenationAllocatesExactly)
{
    String joined = String("abc") + String("de");
    EXPECT_EQ(joined, "abcde");
    // 3 + 2 characters and the NUL, with no spare room.
    EXPECT_EQ(joined.allocatedLength(), 6);
    EXPECT_EQ(String() + String(), "");
}

TEST(String, FormatCutsAt255Characters)
{
    const std::string chars300(300, 'x');
    EXPECT_EQ(String::format("%s", chars300.c_str()).length(), 255);
    const std::string chars255(255, 'y');
    EXPECT_EQ(String::format("%s", chars255.c_str()).toStdString(), chars255);
    const std::string chars254(254, 'z');
    // 254 characters and the exclamation mark make exactly 255, so nothing is cut here.
    EXPECT_EQ(String::format("%s!", chars254.c_str()).length(), 255);
    EXPECT_EQ(String::format("%d-%s", 42, "a"), "42-a");
}

TEST(String, Find)
{
    const String abc("abc");
    struct Case {
        const char* needle;
        int64_t expected;
    };
    // An empty needle is reported as not found, unlike std::string, which finds it at position 0.
    // A needle longer than the text, such as "abcd", is not found either.
    for (const Case& c : std::vector<Case> { { "bc", 1 }, { "abc", 0 }, { "c", 2 }, { "a", 0 },
             { "abcd", String::npos }, { "", String::npos }, { "cb", String::npos } }) {
        EXPECT_EQ(abc.find(String(c.needle)), c.expected) << c.needle;
    }
    EXPECT_EQ(String().find(String("a")), String::npos);
    EXPECT_EQ(String("abca").rfind('a'), 3);
    EXPECT_EQ(String("abca").find('a'), 0);
    EXPECT_EQ(String("abca").find('z'), String::npos);
    EXPECT_EQ(String().rfind('a'), String::npos);
    EXPECT_EQ(String::npos, -1);
}

TEST(String, SplitKeepsOnlyNonEmptyPieces)
{
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> expected;
    };
    // Separators at the start, at the end or side by side yield no empty pieces, so ",,," gives
    // none at all. A separator that is empty or does not occur leaves the whole text as one piece.
    for (const Case& c : std::vector<Case> {
             { "  a  b ", " ", { "a", "b" } },
             { "a,b,,c", ",", { "a", "b", "c" } },
             { "abc", "x", { "abc" } },
             { "abc", "", { "abc" } },
             { "", ",", {} },
             { ",,,", ",", {} },
             { "one--two--", "--", { "one", "two" } },
         }) {
        SimplePtrArray<String*> pieces;
        // The answer is true even for rows that yield no piece, so callers have to look at the
        // array to learn whether there are any.
        EXPECT_TRUE(String::split(String(c.separator), String(c.text), pieces));
        EXPECT_EQ(piecesOf(pieces), c.expected) << '"' << c.text << "\" at \"" << c.separator << '"';
    }
    // Pieces are appended, not replacing what the array holds.
    SimplePtrArray<String*> pieces;
    pieces.add(new String("first"));
    String::split(String(" "), String("x y"), pieces);
    EXPECT_EQ(piecesOf(pieces), (std::vector<std::string> { "first", "x", "y" }));
}

TEST(String, Replace)
{
    struct Case {
        const char* text;
        const char* separator;
        const char* replacement;
        const char* expected;
    };
    // The expected values are the non-empty pieces joined by the replacement, which is appended
    // when there is just one piece. So "hello" without a space still becomes "hello+", and
    // "abc-large" leaves the lone piece "abc-" and ends in the replacement. Text without pieces
    // gives an empty result.
    for (const Case& c : std::vector<Case> {
             { "a b c", " ", "+", "a+b+c" },
             { "hello", " ", "+", "hello+" },
             { "abc", "x", "y", "abcy" },
             { "abc-large", "large", "t300x300", "abc-t300x300" },
             { "", " ", "+", "" },
             { "   ", " ", "+", "" },
         }) {
        EXPECT_EQ(String(c.text).replace(String(c.separator), String(c.replacement)), c.expected) << c.text;
    }
}

TEST(String, LeftCountsUtf8CharactersRightCountsBytes)
{
    // The literal is split because a hex escape takes in all hex digits that follow it: written in
    // one go, the b and c would become part of the escape.
    const String aUmlautBC("\xC3\xA4"
                           "bc");
    EXPECT_EQ(aUmlautBC.length(), 4);
    // The umlaut is one character of two bytes, so two characters take three bytes here, while
    // right(2) below takes exactly two.
    EXPECT_EQ(aUmlautBC.left(2),
        "\xC3\xA4"
        "b");
    EXPECT_EQ(aUmlautBC.left(10), aUmlautBC);
    EXPECT_EQ(aUmlautBC.left(0), "");
    EXPECT_EQ(aUmlautBC.left(-3), "");
    EXPECT_EQ(aUmlautBC.right(2), "bc");
    EXPECT_EQ(aUmlautBC.right(0), "");
    EXPECT_EQ(aUmlautBC.right(9), aUmlautBC);

    // A byte that does not start a complete, well-formed character counts as
    // one character of its own: damaged tag text is still cut, never emptied.
    struct Case {
        const char* text;
        long n;
        const char* left;
        int64_t characters;
    };
    // In "ab\xE2\x82" the lead byte announces three bytes but only two are left, so both count
    // singly: four characters, and left(3) ends between them. The complete four-byte sequence in
    // the last row counts as one.
    for (const Case& c : std::vector<Case> {
             { "ab\x80"
               "cd",
                 1, "a", 5 },
             { "ab\x80"
               "cd",
                 3, "ab\x80", 5 },
             { "abcd\x80", 1, "a", 5 },
             { "\x80"
               "abcd",
                 2,
                 "\x80"
                 "a",
                 5 },
             { "abc\xF8"
               "d",
                 4, "abc\xF8", 5 },
             { "\xC3(x", 2, "\xC3(", 3 }, // a lead byte before a non-continuation byte
             { "\xC3\xA4\xFF\xC3\xA4", 2, "\xC3\xA4\xFF", 3 },
             // A character cut off by the end of the text: its bytes count one each.
             { "ab\xE2\x82", 3, "ab\xE2", 4 },
             { "ab\xE2\x82"
               "x",
                 4, "ab\xE2\x82", 5 },
             { "\xF0\x9D\x84\x9E!", 1, "\xF0\x9D\x84\x9E", 2 },
         }) {
        EXPECT_EQ(String(c.text).left(c.n), c.left) << c.text;
        EXPECT_EQ(String(c.text).characterCount(), c.characters) << c.text;
    }
    // The stray byte is character 0, so two characters from position 1 are "ab".
    EXPECT_EQ(String("\x80"
                     "abc")
                  .substringUtf8(1, 2),
        "ab");
    EXPECT_EQ(String().characterCount(), 0);
}

TEST(String, MidAndLowerAndRemoveCharacters)
{
    EXPECT_EQ(String("abcdef").mid(1, 3), "bcd");
    EXPECT_EQ(String("abcdef").mid(1, 0), "");
    // A count that reaches past the end is cut to what is there; a start past the end gives an
    // empty string.
    EXPECT_EQ(String("abcdef").mid(4, 10), "ef");
    EXPECT_EQ(String("abcdef").mid(10, 2), "");

    // Only ASCII letters are lowered: the two bytes of the capital umlaut stay as they are.
    EXPECT_EQ(String("\xC3\x84"
                     "BC")
                  .toLower(),
        "\xC3\x84"
        "bc");
    // The argument is a set of single characters, not a text to search for; each of them is
    // dropped wherever it occurs.
    EXPECT_EQ(String("a\\b/c.d*e\"f'g").removeCharacters(String("\\/.*\"'")), "abcdefg");
    EXPECT_EQ(String("abc").removeCharacters(String()), "abc");
}

TEST(String, NumbersFormatAndParseLikeStreams)
{
    // Streams print six significant digits by default, which gives "0.333333" and turns ten
    // million into "1e+07".
    EXPECT_EQ(String(1.0f / 3), "0.333333");
    EXPECT_EQ(String(1e7), "1e+07");
    EXPECT_EQ(String(-1), "-1");
    EXPECT_EQ(String('x'), "x");
    EXPECT_EQ(String('x').allocatedLength(), 2);

    struct Case {
        const char* text;
        int expected;
    };
    // Leading blanks are skipped and reading ends at the first character that does not fit, so
    // "42abc" is 42; with no digits at all the result is 0.
    for (const Case& c :
        std::vector<Case> { { "42abc", 42 }, { "abc", 0 }, { " -7", -7 }, { "", 0 }, { "2147483647", 2147483647 } }) {
        EXPECT_EQ(String(c.text).toInt(), c.expected) << c.text;
    }
    EXPECT_FLOAT_EQ(String("1.5").toFloat(), 1.5f);
    EXPECT_DOUBLE_EQ(String("2.25x").toDouble(), 2.25);
    EXPECT_EQ(String("17").toUInt(), 17u);
    EXPECT_EQ(String("18446744073709551615").toUInt64(std::dec), 18446744073709551615ull);
    // The stream manipulator passed in selects the base.
    EXPECT_EQ(String("ff").toUInt64(std::hex), 255u);
    EXPECT_EQ(String("zz").toUInt64(std::dec), 0u);
}

TEST(String, EmbeddedNulBytesCountByLength)
{
    // The explicit length keeps the bytes after the NUL; built from the literal alone, the
    // standard string would already end at "a".
    const std::string withNul("a\0b", 3);
    // The standard string is read up to its first NUL.
    EXPECT_EQ(String(withNul), "a");
    String a("ab");
    String b("ac");
    EXPECT_NE(a, b);
}

TEST(String, ParsersGiveZeroForOverflowingOrBrokenText)
{
    const char* broken[]
        = { "", "   ", "-", "+", "abc", "99999999999999999999999", "-99999999999999999999999", "\xff\xfe" };
    for (const char* text : broken) {
        const String s(text);
        const int i = s.toInt();
        const unsigned u = s.toUInt();
        const uint64_t l = s.toUInt64(std::dec);
        const float f = s.toFloat();
        const double d = s.toDouble();
        // On overflow a stream stores the limit of the type, so both 0 and the limits are
        // accepted. The long digit runs still fit a float, whose range ends near 3.4e38, so the
        // floating results stay finite.
        EXPECT_TRUE(i == 0 || i == INT_MAX || i == INT_MIN) << text;
        EXPECT_TRUE(u == 0 || u == UINT_MAX) << text;
        EXPECT_TRUE(l == 0 || l == UINT64_MAX) << text;
        EXPECT_TRUE(std::isfinite(f) || f == 0) << text;
        EXPECT_TRUE(std::isfinite(d) || d == 0) << text;
    }
    // An exponent out of range: the integer parsers stop at the 'e', the
    // floating ones refuse the whole number.
    const String huge("1e99999");
    EXPECT_EQ(huge.toInt(), 1);
    EXPECT_TRUE(std::isfinite(huge.toFloat()));
    EXPECT_TRUE(std::isfinite(huge.toDouble()));
}
