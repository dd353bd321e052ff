#pragma once

#include <optional>

namespace zo::vekit {

// Reads the values of layout-file attributes. A number is the leading
// decimal number of the text (leading blanks skipped, trailing characters
// ignored); text that does not start with a number, an empty text and a
// missing attribute all give no value. Independent of the C locale.
class UIAttributeParser {
public:
    static std::optional<float> number(const char* text);
    // The leading whole number: "12.7" gives 12.
    static std::optional<int> wholeNumber(const char* text);
    // A value ending in "%" is that percentage as a fraction ("25%" gives
    // 0.25, reported through isFraction); anything else is a number.
    static std::optional<float> numberOrFraction(const char* text, bool wholeNumbers, bool& isFraction);
    // "true", "yes", "1" / "false", "no", "0" in any case; otherwise none.
    static std::optional<bool> boolean(const char* text);
};

} // namespace zo::vekit
