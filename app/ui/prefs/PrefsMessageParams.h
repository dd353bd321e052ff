#pragma once

#include "vekit/base/String.h"
#include "vekit/base/UIMessageParams.h"

namespace zo::kesk {

using zo::vekit::boolParam;
using zo::vekit::floatParam;
using zo::vekit::intParam;
using zo::vekit::stringParam;

// printf into a String; the formats here take one int.
zo::vekit::String formatCount(const char* format, int value);

} // namespace zo::kesk
