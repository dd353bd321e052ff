/*
 * Turns the loosely typed arguments of a remote call into what a bound keyword can take, by
 * reading numbers out of text and by matching values to parameter slots. When a keyword is called,
 * invoke_bound runs place_arguments first, and the int and double converters then come here for
 * values that arrived as text. Unreadable text comes back as an empty optional, so the converter
 * can word the error with the argument's name, while a bad placement throws at once.
 */
#include "core/robot/Keyword.h"

#include <charconv>
#include <cmath>

namespace zo::robot::detail {

namespace {

// The result is a view into text, so the string must outlive it. For " 42 " first is 1 and last is
// 2, giving length 2.
std::string_view trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string_view(text).substr(first, last - first + 1);
}

// from_chars reads neither a leading "+" nor blanks; a test host may send either.
template <typename T> std::optional<T> number_from_text(const std::string& text)
{
    std::string_view digits = trimmed(text);
    // Only one plus goes: "+5" reads as 5, while "+-5" keeps its plus so that from_chars refuses
    // it.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    T number {};
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    // Comparing stop with end refuses a partial read: as an int, "3.5" stops at the point. A
    // number too large for T sets error.
    if (digits.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "no arguments" : text;
}

} // namespace

std::optional<int> int_from_text(const std::string& text)
{
    return number_from_text<int>(text);
}

std::optional<double> double_from_text(const std::string& text)
{
    std::optional<double> number = number_from_text<double>(text);
    // from_chars accepts "inf" and "nan" as doubles, so they are turned away here.
    if (number && !std::isfinite(*number))
        return std::nullopt;
    return number;
}

// The pointers refer to elements of positional and named, which must stay alive and unchanged
// while the result is used.
std::vector<const Value*> place_arguments(
    const Value::Array& positional, const keyword::Named& named, const std::vector<std::string>& names)
{
    if (positional.size() > names.size())
        throw std::runtime_error("Unexpected argument at idx=" + std::to_string(names.size()) + " (the keyword takes "
            + joined(names) + ")");
    std::vector<const Value*> placed(names.size(), nullptr);
    for (size_t i = 0; i < positional.size(); ++i)
        placed[i] = &positional[i];
    // With names deck, band, value and two positional arguments, slots 0 and 1 are taken: a named
    // value fills slot 2, a named band is refused as given twice.
    for (const auto& [name, value] : named) {
        size_t index = 0;
        while (index < names.size() && names[index] != name)
            ++index;
        if (index == names.size())
            throw std::runtime_error(
                "Unexpected named argument " + name + " (the keyword takes " + joined(names) + ")");
        if (placed[index])
            throw std::runtime_error(
                "Argument " + name + " at idx=" + std::to_string(index) + " given twice (by position and by name)");
        placed[index] = &value;
    }
    // Past this loop no slot is null, which lets invoke_bound dereference each one unchecked.
    for (size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i])
            throw std::runtime_error("Missing argument " + names[i] + " at idx=" + std::to_string(i)
                + " (the keyword takes " + joined(names) + ")");
    }
    return placed;
}

} // namespace zo::robot::detail
