#pragma once

#include "vekit/base/UIColor.h"

namespace zo::vekit {

// A colour written as decimal components from 0 to 255 separated by commas:
// red, green, blue and an optional alpha, each divided by 255; alpha is 1
// when absent. A component without digits reads as 0, and a value without
// commas is the blue component alone. Independent of the C locale.
UIColor parseColor(const char* text);

} // namespace zo::vekit
