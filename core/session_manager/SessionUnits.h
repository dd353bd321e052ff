#pragma once

namespace zo::kesk {

// Musical time of the session: ticks of 4096 per beat, 16384 per 4/4 bar.
constexpr int kTicksPerBeat = 4096;

} // namespace zo::kesk
