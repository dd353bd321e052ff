#pragma once

#include "vekit/base/String.h"

namespace zo::kesk {

// A play time as the focus panel shows it: "m:ss" below ten minutes, "mm:ss"
// below an hour, "hh:mm:ss" from an hour on, the hours never wrapping at a
// day ("25:00:00"). Negative times read as 0.
zo::vekit::String trackDurationText(int seconds);

} // namespace zo::kesk
