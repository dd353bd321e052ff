#pragma once

#include <cstdint>

namespace zo::kesk {

// Sizes shared by the stream engine and its time-shifters. Frames are at
// 44100 Hz; a file is cut into blocks of kStreamBlockFrames frames and a block
// buffer holds one block plus the overlap with the next one (stretched blocks
// blend across it).
constexpr int32_t kStreamBlockFrames = 2200;
constexpr int32_t kStreamOverlapFrames = 255;
constexpr int32_t kStreamBufferFrames = kStreamBlockFrames + kStreamOverlapFrames;
// Wave ids 0..511, the sampler's sample slots.
constexpr uint32_t kStreamWaveCount = 512;
// Blocks below this index are found through the block map (about 718 s).
constexpr int32_t kStreamBlockMapSize = 14400;
// Frames fed to or read from a file at once (stereo 16-bit scratch buffers).
constexpr int32_t kStreamScratchFrames = 11000;

} // namespace zo::kesk
