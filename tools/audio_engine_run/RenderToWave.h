#pragma once

#include <cstdint>
#include <vector>

#include "core/audio/stream/WaveFile.h"
#include "platform/audio/OfflineAudioDriver.h"

// Renders one buffer on the offline device and appends at most limit of its
// frames, as 16-bit stereo, to output; answers the frames written, -1 when
// nothing was rendered (the device stopped, or what the buffer plays never
// arrived: OfflineAudioDevice::stalled).
int renderToWave(zo::platform::audio::OfflineAudioDevice& device, int64_t limit, std::vector<int16_t>& interleaved,
    zo::kesk::WaveFile& output);
