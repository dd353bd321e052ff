#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/robot/Fault.h"
#include "core/robot/Value.h"

namespace zo::robot::detail {

// One keyword of the table: its documentation, the type name of each
// parameter ("int", "double", "string"), the names given at registration
// (possibly fewer than parameters) and the bound callable, which takes the
// argument array and answers the result (empty for a void keyword).
struct keyword {
    std::string doc;
    std::vector<std::string> argument_types;
    std::vector<std::string> argument_names;
    std::function<Value(const Value::Array&)> call;
};

template <typename T> struct parameter;

template <> struct parameter<int> {
    static constexpr const char* typeName = "int";
    static int convert(const Value& value, size_t index)
    {
        if (value.isInt())
            return value.asInt();
        if (value.isInt64() && value.asInt64() >= INT_MIN && value.asInt64() <= INT_MAX)
            return static_cast<int>(value.asInt64());
        throw std::runtime_error("Parameter conversion error: not an int at idx=" + std::to_string(index));
    }
};

// A wrong type for double and string is the value library's type error: it is
// answered as an XML-RPC fault, not as a FAIL result.
template <> struct parameter<double> {
    static constexpr const char* typeName = "double";
    static double convert(const Value& value, size_t)
    {
        if (value.isDouble())
            return value.asDouble();
        if (value.isInt())
            return value.asInt();
        if (value.isInt64())
            return static_cast<double>(value.asInt64());
        throw Fault(Fault::kTypeError, "Value is not a number (it is " + value.typeName() + ")");
    }
};

template <> struct parameter<std::string> {
    static constexpr const char* typeName = "string";
    static std::string convert(const Value& value, size_t)
    {
        if (value.isString())
            return value.asString();
        throw Fault(Fault::kTypeError, "Value is not a string (it is " + value.typeName() + ")");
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

// Arguments past the end of the array read as empty values, so a missing
// argument fails its conversion; extra arguments are ignored. Arguments are
// converted in order (index 0 first) before the callable runs.
inline const Value& argument_at(const Value::Array& arguments, size_t index)
{
    static const Value empty;
    return index < arguments.size() ? arguments[index] : empty;
}

template <typename R, typename... Args, size_t... I>
Value invoke_bound(const std::function<R(Args...)>& function, const Value::Array& arguments, std::index_sequence<I...>)
{
    // Brace initialisation evaluates the conversions left to right.
    std::tuple<std::remove_cvref_t<Args>...> converted { parameter_of<Args>::convert(argument_at(arguments, I), I)... };
    if constexpr (std::is_void_v<R>) {
        std::apply(function, std::move(converted));
        return Value();
    } else {
        return wrap_result(std::apply(function, std::move(converted)));
    }
}

template <typename R, typename... Args>
std::function<Value(const Value::Array&)> bind_parameters(std::function<R(Args...)> function)
{
    return [function = std::move(function)](const Value::Array& arguments) {
        return invoke_bound(function, arguments, std::index_sequence_for<Args...> {});
    };
}

template <typename R, typename... Args> std::vector<std::string> argument_types_of(const std::function<R(Args...)>&)
{
    return { parameter_of<Args>::typeName... };
}

} // namespace zo::robot::detail
