#include "core/playback_players/SliceMode.h"

namespace zo::kesk {

namespace {

// Keys: 1 plain, 2 brake, 3 reverse, 4 and 5 pitch up and down, 6 and 7
// faster and slower, 8 filter sweep, 9 wobble, 10 fast brake.
constexpr SliceMode kModes[17] = {
    { 1, 4096, 4096 },
    { 1, 8192, 4096 },
    { 1, 16384, 4096 },
    { 1, 32768, 4096 },
    { 1, 12288, 4096 },
    { 1, 24576, 4096 },
    { 3, 4096, 4096 },
    { 3, 8192, 4096 },
    { 2, 4096, 512 },
    { 2, 4096, 4096 },
    { 4, 8192, 8192 },
    { 5, 2048, 2048 },
    { 6, 5468, 5468 },
    { 7, 3072, 3072 },
    { 8, 4096, 4096 },
    { 9, 4096, 4096 },
    { 10, 12288, 4096 },
};

} // namespace

const SliceMode& SliceMode::ForMode(int32_t mode)
{
    return (mode >= 1 && mode <= 17) ? kModes[mode - 1] : kModes[0];
}

} // namespace zo::kesk
