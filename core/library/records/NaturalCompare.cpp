#include "core/library/records/NaturalCompare.h"

#include <cstdint>

namespace zo::kesk {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the digit run at position; a run too long for 32 bits gives the
// largest value and sets overflow.
int32_t readRun(const char* text, std::size_t& position, std::size_t end, bool& overflow)
{
    int64_t value = 0;
    overflow = false;
    while (position < end && isDigit(text[position])) {
        if (!overflow) {
            value = value * 10 + (text[position] - '0');
            if (value > INT32_MAX) {
                overflow = true;
            }
        }
        ++position;
    }
    return overflow ? INT32_MAX : static_cast<int32_t>(value);
}

// The end of the remainder: the next line feed, or the end.
std::size_t lineEnd(const char* text, std::size_t position, std::size_t end)
{
    while (position < end && text[position] != '\n') {
        ++position;
    }
    return position;
}

} // namespace

bool naturalCompare(const char* a, std::size_t i, std::size_t aEnd, const char* b, std::size_t j, std::size_t bEnd)
{
    while (true) {
        if (i >= aEnd) {
            return j < bEnd;
        }
        if (j >= bEnd) {
            return false;
        }
        const char x = a[i];
        const char y = b[j];
        const bool xDigit = isDigit(x);
        const bool yDigit = isDigit(y);
        if (xDigit != yDigit) {
            return xDigit;
        }
        if (!xDigit) {
            if (x != y) {
                return static_cast<signed char>(x) < static_cast<signed char>(y);
            }
            ++i;
            ++j;
            continue;
        }
        bool aOverflow = false;
        bool bOverflow = false;
        const int32_t m = readRun(a, i, aEnd, aOverflow);
        const int32_t n = readRun(b, j, bEnd, bOverflow);
        if (m != n) {
            return m < n;
        }
        // After a run too long for the range the remainder reads as empty.
        aEnd = aOverflow ? i : lineEnd(a, i, aEnd);
        bEnd = bOverflow ? j : lineEnd(b, j, bEnd);
    }
}

} // namespace zo::kesk
