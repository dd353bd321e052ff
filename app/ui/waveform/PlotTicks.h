#pragma once

#include <cstdint>

#include "vekit/base/BeatTicks.h"

namespace zo::kesk {

// A bar of the plots' grid in musical ticks: four beats of 4096.
using zo::vekit::kTicksPerBar;

} // namespace zo::kesk
