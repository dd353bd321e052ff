#pragma once

#include "vekit/base/UIColor.h"

namespace zo::kesk {

// The label colour of a hot-cue pad by cue type (0 cue, 1 loop, 2 fade-in,
// 3 fade-out, 4 load, 5 grid); any other type takes the cue colour.
zo::vekit::UIColor hotCueTypeColor(int cueType);
// The label colour of every set pad in delete mode.
zo::vekit::UIColor hotCueDeleteColor();

} // namespace zo::kesk
