#include "core/library_manager/AssetRouting.h"

namespace zo::kesk {

AssetStore routeResourceType(int32_t resourceType)
{
    // Compared unsigned, so a negative type is as unknown as one above 22.
    const auto type = static_cast<uint32_t>(resourceType);
    if (type > 22)
        return AssetStore::None;
    const uint32_t mask = 1u << type;
    if (mask & kLocalStoreTypeMask)
        return AssetStore::Local;
    if (mask & kSoundCloudStoreTypeMask)
        return AssetStore::SoundCloud;
    return AssetStore::None;
}

} // namespace zo::kesk
