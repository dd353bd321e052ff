#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// One setting of the store: a name, a text, an integer, a float and a type
// tag chosen by the caller (0 for settings made by the integer setter).
struct SettingItem {
    zo::vekit::String name;
    zo::vekit::String text;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    int32_t type = 0;
};

} // namespace zo::kesk
