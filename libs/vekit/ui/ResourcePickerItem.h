#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// One choice of a preference picker, read from a "pickitem" element.
struct ResourcePickerItem {
    zo::vekit::String text;
    int32_t id = 0;
};

} // namespace zo::kesk
