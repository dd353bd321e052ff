#pragma once

#include <cstdint>

#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIParamKey.h"

namespace zo::vekit {

// A UI message's parameter by name, with one rule for every kind: a
// parameter that is missing, that was set as another kind (an int read as a
// float, a text read as an int), or a float that is not finite reads as the
// fallback. Ints and bools are one kind: a bool is an int that is not 0.
int intParam(const UIMessage& message, const char* name, int fallback);
bool boolParam(const UIMessage& message, const char* name, bool fallback);
float floatParam(const UIMessage& message, const char* name, float fallback);
// Empty when missing or set as another kind.
String stringParam(const UIMessage& message, const char* name);

// The same rule through the typed keys of UIParamKeys.h, which is how the
// application reads its messages.
inline int intParam(const UIMessage& message, UIParamKey<int> key, int fallback)
{
    return intParam(message, key.wire, fallback);
}
inline bool boolParam(const UIMessage& message, UIParamKey<bool> key, bool fallback)
{
    return boolParam(message, key.wire, fallback);
}
inline float floatParam(const UIMessage& message, UIParamKey<float> key, float fallback)
{
    return floatParam(message, key.wire, fallback);
}
float floatParam(const UIMessage& message, UIParamKey<UISecondFloat> key, float fallback);
int64_t int64Param(const UIMessage& message, UIParamKey<int64_t> key, int64_t fallback);
inline String stringParam(const UIMessage& message, UIParamKey<String> key)
{
    return stringParam(message, key.wire);
}

// The reading form: true and the value in out when the parameter is there
// and was set as that kind; otherwise false and out untouched. A float that
// is not finite is passed on here, for the reader that judges it itself (a
// screen that logs it, a meter that clamps it); the value forms above read
// it as the fallback.
bool readParam(const UIMessage& message, UIParamKey<int> key, int& out);
bool readParam(const UIMessage& message, UIParamKey<bool> key, bool& out);
bool readParam(const UIMessage& message, UIParamKey<float> key, float& out);
bool readParam(const UIMessage& message, UIParamKey<UISecondFloat> key, float& out);
bool readParam(const UIMessage& message, UIParamKey<int64_t> key, int64_t& out);
bool readParam(const UIMessage& message, UIParamKey<String> key, String& out);

} // namespace zo::vekit
