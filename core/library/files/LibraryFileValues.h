#pragma once

#include <cstdint>

#include "vekit/base/BeatTicks.h"

namespace zo::kesk {

// The library's files write loop positions and lengths in beats; in memory
// they are musical ticks, 4096 a beat.
inline constexpr double kFileTicksPerBeat = static_cast<double>(zo::vekit::kTicksPerBeat);

// "restype" as the playlist and set files write it: "local", "soundcloud" or
// empty for any other source.
inline const char* resTypeText(int32_t resType)
{
    return resType == 1 ? "local" : (resType == 11 ? "soundcloud" : "");
}

} // namespace zo::kesk
