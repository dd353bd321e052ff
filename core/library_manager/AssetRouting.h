#pragma once

#include <cstdint>

namespace zo::kesk {

// Which store holds the track a resource type names. Tracks of the local
// database are addressed by index (types 1, 9 and 10); streaming-service
// tracks by their shared resource index (types 11 and 22). Every other type
// is a browser row, not a track.
enum class AssetStore { None, Local, SoundCloud };

constexpr uint32_t kLocalStoreTypeMask = 0x602; // types 1, 9, 10
constexpr uint32_t kSoundCloudStoreTypeMask = 0x400800; // types 11, 22

AssetStore routeResourceType(int32_t resourceType);

} // namespace zo::kesk
