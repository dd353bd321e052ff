#pragma once

#include <memory>

#include "core/library/records/AssetProperties.h"
#include "core/processing/SongProcessEntry.h"

namespace zo::kesk {

// One song of the last library scan: its metadata and its processing entry.
struct SongLibItem {
    std::unique_ptr<AssetProperties> m_properties;
    std::unique_ptr<SongProcessEntry> m_entry;
};

} // namespace zo::kesk
