#pragma once

#include <cstdint>
#include <string>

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
    // The file's text of a number that cannot be used (outside the int
    // range, not finite), written back as it was; empty otherwise. While it
    // is set the getter answers the caller's default.
    std::string unusableInt;
    std::string unusableFloat;
};

} // namespace zo::kesk
