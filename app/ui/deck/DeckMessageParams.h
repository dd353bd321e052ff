/*
 * Reads optional message parameters by seeding a local with the fallback, passing it to the typed
 * getter and returning whatever it then holds.
 */
#pragma once

#include "vekit/base/UIMessage.h"

namespace zo::kesk::deck_message {

// A message's parameter, or the fallback when it has none.
inline bool readBool(const zo::vekit::UIMessage& message, const char* key, bool fallback)
{
    // The getter's result is ignored, so this seed is what the caller gets when the getter writes
    // nothing.
    bool value = fallback;
    message.getBool(key, value);
    return value;
}

inline int readInt(const zo::vekit::UIMessage& message, const char* key, int fallback)
{
    int value = fallback;
    message.getInt(key, value);
    return value;
}

inline float readFloat(const zo::vekit::UIMessage& message, const char* key, float fallback)
{
    float value = fallback;
    message.getFloat(key, value);
    return value;
}

} // namespace zo::kesk::deck_message
