#pragma once

#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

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

} // namespace zo::vekit
