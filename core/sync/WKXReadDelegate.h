#pragma once

#include <memory>

#include "core/library/records/AssetProperties.h"
#include "core/library/records/PlaylistItem.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// What the collection file reader hands to its owner, on the parsing thread.
class WKXReadDelegate {
public:
    virtual ~WKXReadDelegate() = default;
    // The HEAD PROGRAM text.
    virtual void onHead(const zo::vekit::String& program) = 0;
    // One finished track record, handed over: the delegate may keep it
    // (move it) without a copy; the reader starts the next one afresh.
    virtual void onEntry(AssetProperties&& entry) = 0;
    // The root folder of one playlist tree (only when playlists are read).
    virtual void onPlaylists(std::shared_ptr<PlaylistItem> root) = 0;
    // At the start of each ENTRY: entries started / COLLECTION ENTRIES.
    virtual void onProgress(float fraction, float total) = 0;
};

} // namespace zo::kesk
