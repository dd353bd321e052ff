#pragma once

#include <memory>

#include "core/library/records/AssetProperties.h"
#include "vekit/base/Guid.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One track as an asset database holds it. The resid of the record's
// m_resID is the item's index in its database.
class AssetItem {
public:
    explicit AssetItem(bool withExtended)
        : m_properties(withExtended)
    {
    }
    virtual ~AssetItem() = default;

    AssetItem(const AssetItem&) = delete;
    AssetItem& operator=(const AssetItem&) = delete;

    bool isRecording() const { return m_historySessionUID != nullptr; }

    zo::vekit::String m_filename; // relative to its folder; empty for music-library tracks
    AssetProperties m_properties;
    // Recordings only: the play-history session the recording was made in.
    std::unique_ptr<zo::vekit::Guid> m_historySessionUID;
};

} // namespace zo::kesk
