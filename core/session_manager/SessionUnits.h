#pragma once

#include "vekit/base/BeatTicks.h"

namespace zo::kesk {

// Musical time of the session: ticks of 4096 per beat, 16384 per 4/4 bar.
using zo::vekit::kTicksPerBeat;

} // namespace zo::kesk
