#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/robot/Value.h"

namespace zo::robot::detail {

// One keyword of the table: its documentation, the type name of each
// parameter ("int", "double", "string"), the names given at registration
// (possibly fewer than parameters) and the bound callable, which takes the
// positional arguments and the named ones and answers the result (empty for
// a void keyword). A wrong, missing, extra or unknown argument throws
// std::runtime_error, a FAIL result.
struct keyword {
    using Named = Value::Struct;
    std::string doc;
    std::vector<std::string> argument_types;
    std::vector<std::string> argument_names;
    std::function<Value(const Value::Array&, const Named&)> call;
};

// A test host passes its test data as text: a parameter of another type takes
// the text when the whole of it (but surrounding blanks) reads as that type.
std::optional<int> int_from_text(const std::string& text);
std::optional<double> double_from_text(const std::string& text);

// The FAIL text for an argument of the wrong type; every type reads alike.
inline std::runtime_error conversion_error(const char* expected, size_t index, const std::string& name)
{
    return std::runtime_error("Parameter conversion error: not " + std::string(expected)
        + " at idx=" + std::to_string(index) + " (" + name + ")");
}

// The same for a text that does not read as the type, quoting the text.
inline std::runtime_error text_conversion_error(
    const char* expected, size_t index, const std::string& name, const std::string& text)
{
    return std::runtime_error("Parameter conversion error: not " + std::string(expected)
        + " at idx=" + std::to_string(index) + " (" + name + "): \"" + text + "\"");
}

template <typename T> struct parameter;

template <> struct parameter<int> {
    static constexpr const char* typeName = "int";
    static int convert(const Value& value, size_t index, const std::string& name)
    {
        if (value.isInt())
            return value.asInt();
        if (value.isInt64() && value.asInt64() >= INT_MIN && value.asInt64() <= INT_MAX)
            return static_cast<int>(value.asInt64());
        if (value.isString()) {
            if (std::optional<int> number = int_from_text(value.asString()))
                return *number;
            throw text_conversion_error("an int", index, name, value.asString());
        }
        throw conversion_error("an int", index, name);
    }
};

template <> struct parameter<double> {
    static constexpr const char* typeName = "double";
    static double convert(const Value& value, size_t index, const std::string& name)
    {
        // An infinity or NaN would reach the application (and its answers,
        // which XML-RPC cannot carry).
        if (value.isDouble() && !std::isfinite(value.asDouble()))
            throw conversion_error("a finite number", index, name);
        if (value.isDouble())
            return value.asDouble();
        if (value.isInt())
            return value.asInt();
        if (value.isInt64())
            return static_cast<double>(value.asInt64());
        if (value.isString()) {
            if (std::optional<double> number = double_from_text(value.asString()))
                return *number;
            throw text_conversion_error("a number", index, name, value.asString());
        }
        throw conversion_error("a number", index, name);
    }
};

template <> struct parameter<std::string> {
    static constexpr const char* typeName = "string";
    static std::string convert(const Value& value, size_t index, const std::string& name)
    {
        if (value.isString())
            return value.asString();
        throw conversion_error("a string", index, name);
    }
};

template <typename T> using parameter_of = parameter<std::remove_cvref_t<T>>;

template <typename R> Value wrap_result(R&& result)
{
    using Plain = std::remove_cvref_t<R>;
    static_assert(
        std::is_same_v<Plain,
            bool> || std::is_same_v<Plain, int> || std::is_same_v<Plain, double> || std::is_same_v<Plain, std::string>,
        "a keyword answers void, bool, int, double or string");
    return Value(std::forward<R>(result));
}

// One argument per parameter, in parameter order: the positional ones first,
// then the named ones in their places. A missing, extra, unknown or twice
// given argument fails the keyword, naming it, before anything is converted.
std::vector<const Value*> place_arguments(
    const Value::Array& positional, const keyword::Named& named, const std::vector<std::string>& names);

template <typename R, typename... Args, size_t... I>
Value invoke_bound(const std::function<R(Args...)>& function, const Value::Array& positional,
    const keyword::Named& named, const std::vector<std::string>& names, std::index_sequence<I...>)
{
    const std::vector<const Value*> arguments = place_arguments(positional, named, names);
    // Brace initialisation evaluates the conversions left to right.
    std::tuple<std::remove_cvref_t<Args>...> converted { parameter_of<Args>::convert(*arguments[I], I, names[I])... };
    if constexpr (std::is_void_v<R>) {
        std::apply(function, std::move(converted));
        return Value();
    } else {
        return wrap_result(std::apply(function, std::move(converted)));
    }
}

// names holds one name per parameter.
template <typename R, typename... Args>
std::function<Value(const Value::Array&, const keyword::Named&)> bind_parameters(
    std::function<R(Args...)> function, std::vector<std::string> names)
{
    return [function = std::move(function), names = std::move(names)](
               const Value::Array& positional, const keyword::Named& named) {
        return invoke_bound(function, positional, named, names, std::index_sequence_for<Args...> {});
    };
}

template <typename R, typename... Args> std::vector<std::string> argument_types_of(const std::function<R(Args...)>&)
{
    return { parameter_of<Args>::typeName... };
}

} // namespace zo::robot::detail
