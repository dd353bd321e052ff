#pragma once

namespace zo::kesk {

// Musical time of the session: ticks of 4096 per beat, 16384 per 4/4 bar.
constexpr int kTicksPerBeat = 4096;

// Resource types of an AssetResID as the session reads them.
constexpr int kResTypeLocal = 1;
constexpr int kResTypeLocalAlias = 9; // loaded as a local track
constexpr int kResTypeSoundCloud = 11;
constexpr int kResTypeSoundCloudAlias = 22; // loaded as a SoundCloud track

} // namespace zo::kesk
