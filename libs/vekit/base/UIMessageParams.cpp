/*
 * Reads message values by kind, in two forms that share the same lookup. The value forms return
 * the fallback, or an empty string for text, when holding finds no entry marked with the wanted
 * kind; the readParam forms report that as false instead. Floats take one more step through
 * floatField, and the value forms add finiteFloat on top of it.
 */
#include "vekit/base/UIMessageParams.h"

#include <cmath>

namespace zo::vekit {

namespace {

// Null when the name is missing or the kind's bit is clear. The bit test is what separates a
// stored 0 from a field that was never written. The result points into the message, so it must not
// outlive it or a change to its parameters.
const UIMessageParam* holding(const UIMessage& message, const char* name, UIMessageParam::Kind kind)
{
    const UIMessageParam* param = message.getParam(String(name));
    return param != nullptr && param->holds(kind) ? param : nullptr;
}

// The float of a field when it was set.
const float* floatField(const UIMessage& message, const char* name, UIMessageParam::Kind kind)
{
    const UIMessageParam* param = holding(message, name, kind);
    if (param == nullptr) {
        return nullptr;
    }
    // Expects one of the two float kinds; any kind other than kKindFloat2 would select m_value.
    return kind == UIMessageParam::kKindFloat2 ? &param->m_value2 : &param->m_value;
}

// The float of a field when it was set and is finite.
const float* finiteFloat(const UIMessage& message, const char* name, UIMessageParam::Kind kind)
{
    const float* value = floatField(message, name, kind);
    // NaN and both infinities are turned into null here, so callers treat them like a missing
    // value.
    return value != nullptr && std::isfinite(*value) ? value : nullptr;
}

} // namespace

int intParam(const UIMessage& message, const char* name, int fallback)
{
    const UIMessageParam* param = holding(message, name, UIMessageParam::kKindInt);
    // A stored 0 is returned as 0, not replaced by the fallback.
    return param ? param->m_intValue : fallback;
}

bool boolParam(const UIMessage& message, const char* name, bool fallback)
{
    const UIMessageParam* param = holding(message, name, UIMessageParam::kKindInt);
    return param ? param->m_intValue != 0 : fallback;
}

float floatParam(const UIMessage& message, const char* name, float fallback)
{
    const float* value = finiteFloat(message, name, UIMessageParam::kKindFloat);
    return value ? *value : fallback;
}

String stringParam(const UIMessage& message, const char* name)
{
    const UIMessageParam* param = holding(message, name, UIMessageParam::kKindText);
    // Returns a String by value, so the caller holds no pointer into the message.
    return param ? param->m_text : String();
}

float floatParam(const UIMessage& message, UIParamKey<UISecondFloat> key, float fallback)
{
    // An entry with only its first float set lacks the kKindFloat2 bit and gives the fallback.
    const float* value = finiteFloat(message, key.wire, UIMessageParam::kKindFloat2);
    return value ? *value : fallback;
}

int64_t int64Param(const UIMessage& message, UIParamKey<int64_t> key, int64_t fallback)
{
    const UIMessageParam* param = holding(message, key.wire, UIMessageParam::kKindInt64);
    return param ? param->m_longValue : fallback;
}

bool readParam(const UIMessage& message, UIParamKey<int> key, int& out)
{
    const UIMessageParam* param = holding(message, key.wire, UIMessageParam::kKindInt);
    if (param) {
        // Written only on success, so a caller can preload out with its own default.
        out = param->m_intValue;
    }
    return param != nullptr;
}

bool readParam(const UIMessage& message, UIParamKey<bool> key, bool& out)
{
    const UIMessageParam* param = holding(message, key.wire, UIMessageParam::kKindInt);
    if (param) {
        out = param->m_intValue != 0;
    }
    return param != nullptr;
}

bool readParam(const UIMessage& message, UIParamKey<float> key, float& out)
{
    // Uses floatField rather than finiteFloat, so a stored NaN arrives in out with a result of
    // true.
    const float* value = floatField(message, key.wire, UIMessageParam::kKindFloat);
    if (value) {
        out = *value;
    }
    return value != nullptr;
}

bool readParam(const UIMessage& message, UIParamKey<UISecondFloat> key, float& out)
{
    const float* value = floatField(message, key.wire, UIMessageParam::kKindFloat2);
    if (value) {
        out = *value;
    }
    return value != nullptr;
}

bool readParam(const UIMessage& message, UIParamKey<int64_t> key, int64_t& out)
{
    const UIMessageParam* param = holding(message, key.wire, UIMessageParam::kKindInt64);
    if (param) {
        // The 64-bit field has a bit of its own; a value stored by setInt under this name is not
        // found here.
        out = param->m_longValue;
    }
    return param != nullptr;
}

bool readParam(const UIMessage& message, UIParamKey<String> key, String& out)
{
    const UIMessageParam* param = holding(message, key.wire, UIMessageParam::kKindText);
    if (param) {
        out = param->m_text;
    }
    return param != nullptr;
}

} // namespace zo::vekit
