#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// A loop length as the decks and the controllers show it: "1/2", "1/4" …
// below a beat, else whole beats rounded to the nearest ("2" for 1.5 beats).
// Empty for no length. Ticks: 4096 per beat.
zo::vekit::String loopLengthText(int64_t ticks);

} // namespace zo::kesk
