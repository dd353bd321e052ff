/*
 * Converts between xmlrpc-c values and the keyword server's Value in both directions, walking
 * arrays and structs by recursion. Incoming values are sorted by their wire type tag; a kind with
 * no counterpart becomes a Value::Other that carries just a type name. Outgoing values are tested
 * kind by kind, and a value that passes no test goes out as nil. Strings and base64 mirror each
 * other: UTF-8 bytes come in as a string, and a string that XML cannot hold leaves as bytes.
 */
#include "platform/robot/XmlRpcValues.h"

#include <cmath>
#include <map>
#include <string_view>
#include <vector>

#include "vekit/base/Utf8Sequence.h"
#include "vekit/base/XmlText.h"

namespace zo::platform::robot {

using zo::robot::Value;

namespace {
// Steps from one sequence to the next; a length of 0 marks bytes that start no valid sequence. "a"
// followed by a two-byte letter moves at from 0 to 1 to 3, the end. Empty text counts as UTF-8.
bool isUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = zo::vekit::utf8SequenceLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}
} // namespace

Value fromXmlRpc(const xmlrpc_c::value& value)
{
    // The tag has to pick the wrapper class, because xmlrpc-c throws when a value is wrapped as
    // another type.
    switch (value.type()) {
    case xmlrpc_c::value::TYPE_INT:
        return Value(static_cast<int>(xmlrpc_c::value_int(value)));
    case xmlrpc_c::value::TYPE_BOOLEAN:
        return Value(static_cast<bool>(xmlrpc_c::value_boolean(value)));
    case xmlrpc_c::value::TYPE_DOUBLE:
        return Value(static_cast<double>(xmlrpc_c::value_double(value)));
    case xmlrpc_c::value::TYPE_I8:
        return Value(static_cast<int64_t>(xmlrpc_c::value_i8(value)));
    case xmlrpc_c::value::TYPE_STRING:
        return Value(static_cast<std::string>(xmlrpc_c::value_string(value)));
    case xmlrpc_c::value::TYPE_ARRAY: {
        Value::Array items;
        for (const xmlrpc_c::value& item : xmlrpc_c::value_array(value).vectorValueValue())
            items.push_back(fromXmlRpc(item));
        return items;
    }
    case xmlrpc_c::value::TYPE_STRUCT: {
        Value::Struct members;
        for (const auto& [name, member] :
            static_cast<std::map<std::string, xmlrpc_c::value>>(xmlrpc_c::value_struct(value)))
            members.emplace_back(name, fromXmlRpc(member));
        return members;
    }
    // Only the type name survives here; the date itself is not kept.
    case xmlrpc_c::value::TYPE_DATETIME:
        return Value(Value::Other { "dateTime.iso8601" });
    case xmlrpc_c::value::TYPE_BYTESTRING: {
        // How a test host sends text that XML cannot hold (control
        // characters); bytes that are no UTF-8 text stay binary.
        const std::vector<unsigned char> bytes = xmlrpc_c::value_bytestring(value).vectorUcharValue();
        std::string text(bytes.begin(), bytes.end());
        // An empty byte string passes this test and becomes an empty string, not Other.
        if (!isUtf8(text))
            return Value(Value::Other { "base64" });
        return Value(std::move(text));
    }
    case xmlrpc_c::value::TYPE_NIL:
        return Value(Value::Other { "nil" });
    default:
        return Value(Value::Other { "unknown" });
    }
}

xmlrpc_c::value toXmlRpc(const Value& value)
{
    if (value.isBool())
        return xmlrpc_c::value_boolean(value.asBool());
    if (value.isInt())
        return xmlrpc_c::value_int(value.asInt());
    if (value.isInt64())
        return xmlrpc_c::value_i8(value.asInt64());
    if (value.isDouble()) {
        // The library cannot write an infinity or NaN (it recursed until the
        // stack ran out).
        if (!std::isfinite(value.asDouble()))
            throw xmlrpc_c::fault("An answer that is not a finite number", xmlrpc_c::fault::CODE_INTERNAL);
        return xmlrpc_c::value_double(value.asDouble());
    }
    if (value.isString()) {
        // Text with control characters or bytes that are not UTF-8 goes back
        // as the test host sent it: binary.
        const std::string& text = value.asString();
        if (!zo::vekit::isXmlText(text))
            return xmlrpc_c::value_bytestring(std::vector<unsigned char>(text.begin(), text.end()));
        return xmlrpc_c::value_string(text);
    }
    if (value.isArray()) {
        std::vector<xmlrpc_c::value> items;
        // A number that is not finite, at whatever depth, throws out of the whole conversion, so
        // no partial array is returned.
        for (const Value& item : value.asArray())
            items.push_back(toXmlRpc(item));
        return xmlrpc_c::value_array(items);
    }
    if (value.isStruct()) {
        // Built through the C struct, which keeps the members in insertion order.
        xmlrpc_env env;
        // The C functions report failure through env instead of throwing, so it is initialised
        // first, checked after the call and cleaned before leaving.
        xmlrpc_env_init(&env);
        xmlrpc_value* members = xmlrpc_struct_new(&env);
        if (env.fault_occurred) {
            xmlrpc_env_clean(&env);
            throw xmlrpc_c::fault("Out of memory building a struct", xmlrpc_c::fault::CODE_INTERNAL);
        }
        for (const auto& [name, member] : value.asStruct())
            toXmlRpc(member).addToCStruct(members, name);
        xmlrpc_c::value result(members);
        // The result holds a reference of its own, so this drops the one xmlrpc_struct_new gave.
        // Dropping it before the result exists would free the struct; keeping it would leak it.
        xmlrpc_DECREF(members);
        xmlrpc_env_clean(&env);
        return result;
    }
    return xmlrpc_c::value_nil();
}

} // namespace zo::platform::robot
