#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/library/database/AssetDatabase.h"
#include "core/library/records/AssetProperties.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class PlaylistItem;

// The streaming-service tracks the application has met, with their analysis
// results and cue points, across restarts: a flat list of tracks kept in one
// asset list file ("catalogSC.xml"), keyed by the service's track id (the
// guid text) and by a resource index. Searches answer the first match in
// list order. Main thread only.
class AssetDatabaseLite : public AssetDatabase {
public:
    AssetDatabaseLite() = default;
    ~AssetDatabaseLite() override = default;

    AssetDatabaseLite(const AssetDatabaseLite&) = delete;
    AssetDatabaseLite& operator=(const AssetDatabaseLite&) = delete;

    // Replaces the tracks with the file's, numbered from nextResID() on with
    // the given restype. A missing file leaves the database empty; one that
    // is not an asset list is also renamed aside (one log line), so that the
    // next save cannot overwrite it.
    void load(const zo::vekit::String& path, int32_t restype);
    // Rewrites the whole file; a failed write keeps the old file, is logged
    // with its cause and answers false. Nothing loaded: nothing to write.
    bool save() override;

    // The first track with the resid (or guid text) takes a copy of the
    // record; without one, a new track is appended.
    void storeByResID(int32_t resid, const AssetProperties& record);
    void storeByGuid(const AssetProperties& record);
    bool getByResID(int32_t resid, AssetProperties& out) const;
    bool findByGuid(const zo::vekit::String& guid, AssetProperties& out) const;

    // For a record built from the service's data: the stored track takes the
    // record's cache path, file path, title and artist where its own are
    // empty, then the record becomes a copy of the stored track (analysis,
    // cue points and all). Nothing happens for an unknown guid.
    void fillMissingFields(AssetProperties& record);
    // Pointers to every track's properties, valid until the next load.
    void collectProperties(std::vector<AssetProperties*>& out);
    // Attaches an unattached playlist entry to the first track whose guid,
    // read as hexadecimal, equals the entry's persistent id.
    void resolvePlaylistItem(const std::shared_ptr<PlaylistItem>& entry);

    int32_t nextResID() const { return m_nextResID; }
    std::size_t count() const { return m_items.count(); }
    const zo::vekit::String& filePath() const { return m_filePath; }

private:
    AssetItem* findItemByResID(int32_t resid) const;
    AssetItem* findItemByGuid(const zo::vekit::String& guid) const;
    void append(const AssetProperties& record);

    zo::vekit::String m_filePath;
    int32_t m_nextResID = 1;
};

} // namespace zo::kesk
