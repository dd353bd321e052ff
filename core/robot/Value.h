#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zo::robot {

// One XML-RPC value as the remote-library methods and keywords see it. The
// transport converts the wire values into these and back; binary arrives as
// text (a test host sends text holding control characters as binary), and
// the types the keywords never take (dates, nil) arrive as Other.
class Value {
public:
    using Array = std::vector<Value>;
    // Members keep the order in which they were added (the wire order).
    using Struct = std::vector<std::pair<std::string, Value>>;
    struct Other {
        std::string typeName;
        bool operator==(const Other&) const = default;
    };

    Value() = default;
    Value(bool value)
        : m_data(value)
    {
    }
    Value(int value)
        : m_data(value)
    {
    }
    Value(int64_t value)
        : m_data(value)
    {
    }
    Value(double value)
        : m_data(value)
    {
    }
    Value(std::string value)
        : m_data(std::move(value))
    {
    }
    Value(const char* value)
        : m_data(std::string(value))
    {
    }
    Value(Array value)
        : m_data(std::move(value))
    {
    }
    Value(Struct value)
        : m_data(std::move(value))
    {
    }
    Value(Other value)
        : m_data(std::move(value))
    {
    }

    bool isEmpty() const { return std::holds_alternative<std::monostate>(m_data); }
    bool isBool() const { return std::holds_alternative<bool>(m_data); }
    bool isInt() const { return std::holds_alternative<int>(m_data); }
    bool isInt64() const { return std::holds_alternative<int64_t>(m_data); }
    bool isDouble() const { return std::holds_alternative<double>(m_data); }
    bool isString() const { return std::holds_alternative<std::string>(m_data); }
    bool isArray() const { return std::holds_alternative<Array>(m_data); }
    bool isStruct() const { return std::holds_alternative<Struct>(m_data); }

    // Each accessor requires the matching type (std::bad_variant_access otherwise).
    bool asBool() const { return std::get<bool>(m_data); }
    int asInt() const { return std::get<int>(m_data); }
    int64_t asInt64() const { return std::get<int64_t>(m_data); }
    double asDouble() const { return std::get<double>(m_data); }
    const std::string& asString() const { return std::get<std::string>(m_data); }
    const Array& asArray() const { return std::get<Array>(m_data); }
    const Struct& asStruct() const { return std::get<Struct>(m_data); }
    const Other& asOther() const { return std::get<Other>(m_data); }
    bool isOther() const { return std::holds_alternative<Other>(m_data); }

    // Wire name of the type ("int", "string", ...), for error texts.
    std::string typeName() const;

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, bool, int, int64_t, double, std::string, Array, Struct, Other> m_data;
};

} // namespace zo::robot
