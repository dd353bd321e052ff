/*
 * Turns attribute text into optional values with std::from_chars, which ignores the locale and
 * stops at the first character that doesn't fit. A null text gives no value, and the percentage
 * reader builds on the two plain number readers.
 */
#include "vekit/ui/UIAttributeParser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

namespace zo::vekit {

namespace {

const char* skipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') {
        ++text;
    }
    return text;
}

} // namespace

std::optional<float> UIAttributeParser::number(const char* text)
{
    if (!text) {
        return std::nullopt;
    }
    const char* begin = skipBlanks(text);
    // std::from_chars rejects a leading plus sign, so it is stepped over here.
    if (*begin == '+') {
        ++begin;
    }
    const char* end = begin + std::strlen(begin);
    float value = 0.0f;
    const auto result = std::from_chars(begin, end, value);
    // A value out of float range sets ec, while "inf" and "nan" parse without an error and are
    // caught by the finite check.
    if (result.ec != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> UIAttributeParser::wholeNumber(const char* text)
{
    if (!text) {
        return std::nullopt;
    }
    const char* begin = skipBlanks(text);
    if (*begin == '+') {
        ++begin;
    }
    int value = 0;
    const auto result = std::from_chars(begin, begin + std::strlen(begin), value);
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> UIAttributeParser::numberOrFraction(const char* text, bool wholeNumbers, bool& isFraction)
{
    isFraction = false;
    if (!text) {
        return std::nullopt;
    }
    const size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '%') {
        // number() stops at the percent sign, so the text needs no trimming. A lone "%" gives no
        // value and leaves isFraction false.
        std::optional<float> percent = number(text);
        if (!percent) {
            return std::nullopt;
        }
        isFraction = true;
        return *percent / 100.0f;
    }
    if (wholeNumbers) {
        std::optional<int> whole = wholeNumber(text);
        if (!whole) {
            return std::nullopt;
        }
        return static_cast<float>(*whole);
    }
    return number(text);
}

std::optional<bool> UIAttributeParser::boolean(const char* text)
{
    if (!text) {
        return std::nullopt;
    }
    // The whole text must match, so "yes " with a trailing blank gives no value.
    for (const char* yes : { "true", "yes", "1" }) {
        if (strcasecmp(text, yes) == 0) {
            return true;
        }
    }
    for (const char* no : { "false", "no", "0" }) {
        if (strcasecmp(text, no) == 0) {
            return false;
        }
    }
    return std::nullopt;
}

} // namespace zo::vekit
