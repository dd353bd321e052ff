#pragma once

#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// Engine message parameters with the value a missing one reads as.
inline bool boolOr(const zo::vekit::UIMessage& message, const char* name, bool fallback)
{
    bool value = fallback;
    message.getBool(name, value);
    return value;
}

inline int intOr(const zo::vekit::UIMessage& message, const char* name, int fallback)
{
    int value = fallback;
    message.getInt(name, value);
    return value;
}

inline float floatOr(const zo::vekit::UIMessage& message, const char* name, float fallback)
{
    float value = fallback;
    message.getFloat(name, value);
    return value;
}

inline zo::vekit::String stringOr(const zo::vekit::UIMessage& message, const char* name)
{
    zo::vekit::String value;
    message.getString(name, value);
    return value;
}

// printf into a String; the formats here take one int.
zo::vekit::String formatCount(const char* format, int value);

} // namespace zo::kesk
