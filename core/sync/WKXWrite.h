#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/library/records/AssetProperties.h"
#include "core/library/records/PlaylistItem.h"
#include "core/sync/WKXWriteDelegate.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// Writes track records and, optionally, the playlist tree as a collection
// file. The document is streamed into one text buffer (no element tree: a
// library of tens of thousands of tracks would cost a node per value) and
// saved in one step through a temporary file and a rename, so a failed save
// leaves no partial file.
class WKXWrite {
public:
    explicit WKXWrite(WKXWriteDelegate* delegate);

    // The owner's stop flag (set from another thread): while it is true no
    // further entries and no playlist tree are written.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    // Writes the file at path; root is the item of the root playlist folder,
    // or empty for a file without playlists. Nothing is written when entries
    // and root are both empty, or while another write on this object runs.
    // False when nothing was saved.
    bool write(
        const zo::vekit::String& path, const std::vector<AssetProperties>& entries, std::shared_ptr<PlaylistItem> root);

private:
    bool stopRequested() const { return m_stop != nullptr && m_stop->load(); }
    void reportProgress();
    void writeCollection(const std::vector<AssetProperties>& entries);
    void writeEntry(const AssetProperties& entry);
    void writeCue(const CuePoint& cue);
    void writeAutoGridMarker(int64_t samples);
    void writePlaylists(const std::shared_ptr<PlaylistItem>& root);
    void writeSubnodes(const PlaylistItem& item);
    void writeNode(const PlaylistItem& item);
    void writePlaylist(const PlaylistItem& item);
    void writePlaylistEntry(uint64_t persistentID);

    WKXWriteDelegate* m_delegate; // borrowed, may be null
    void* m_writer = nullptr; // the text writer of the write in progress
    const std::atomic<bool>* m_stop = nullptr; // borrowed
    std::atomic<bool> m_busy { false };
    uint64_t m_count = 0;
    uint64_t m_total = 0;
};

// Whether one of the record's grid-marker cues lies within 2205 samples
// (50 ms) of the anchor, both taken modulo four beats at bpm.
bool hasGridMarkerNearAnchor(const AssetProperties& entry, int64_t anchor, float bpm);
// Where the automatic grid marker goes: the anchor moved into the first four
// beats; negative when none is to be written (no anchor, no tempo).
int64_t autoGridMarkerPosition(int64_t anchor, float bpm);

} // namespace zo::kesk
