#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/library/history/MixRecordItem.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/Guid.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::vekit {
class BackgroundFileWriter;
}

namespace zo::kesk {

class AssetProperties;

// Follows the decks frame by frame and notes which tracks were really
// heard, and when: one entry per track and deck, played once it ran for
// more than five seconds without a pause. Written as a recording's track
// list file or as a history playlist. Main thread only.
class MixRecordTracker {
public:
    // Five seconds at 44100 Hz.
    static constexpr int64_t kPlayedSamples = 220500;

    struct MixTrackItem {
        zo::vekit::String m_title;
        zo::vekit::String m_artist;
        int32_t m_startTime = 0; // seconds from the tracker's start, set when written
        uint64_t m_id = 0; // persistent id, or the guid text's value
        int32_t m_resType = 0;
        AssetResID m_resID;
        int32_t m_deckId = 0;
        int64_t m_startPosition = 0; // engine samples at 44100 Hz
        int64_t m_lastPosition = 0;
        bool m_played = false;
        bool m_active = false;
    };

    MixRecordTracker() = default;

    // Forgets every entry; start times count from startPosition (engine samples).
    void reset(uint64_t startPosition);
    // One frame of one deck at engine sample position.
    void update(int64_t position, const AssetResID& resID, int32_t deckId, bool playing);
    // Writes the played entries as a track list file (also when none was
    // played); false when it could not be written.
    bool writeTracklist(const zo::vekit::String& path);
    // The played entries as the track list file holds them, start times in
    // seconds from the tracker's start.
    std::vector<MixRecordItem> playedItems();
    // Writes a history playlist when at least minimumEntries entries were
    // played; false when that write failed. Given a writer, the file is
    // queued on it (true).
    bool writeHistoryPlaylist(const zo::vekit::String& path, const zo::vekit::Guid& historyID,
        std::size_t minimumEntries = 2, zo::vekit::BackgroundFileWriter* writer = nullptr);
    // Writes items (as playedItems gives them) as the history playlist of a
    // period begun at wallClockStart; given a writer, queued on it (true).
    static bool writeHistoryItems(const zo::vekit::String& path, const zo::vekit::Guid& historyID,
        double wallClockStart, const std::vector<MixRecordItem>& items, zo::vekit::BackgroundFileWriter* writer);
    // When the tracker was last reset, seconds since 1970.
    double wallClockStart() const { return m_wallClockStart; }
    // Appends the ids of the played entries; true when there is any entry at all.
    bool getPlayedAssets(std::vector<AssetResID>& out) const;
    // Fills in title, artist, id and resource type of the asset's entries.
    void updateTrackInfo(const AssetProperties& asset);

    bool hasChanged() const { return m_changed; }
    void clearChanged() { m_changed = false; }
    const zo::vekit::SimplePtrArray<MixTrackItem*>& entries() const { return m_entries; }

private:
    uint64_t m_startPosition = 0;
    zo::vekit::SimplePtrArray<MixTrackItem*> m_entries;
    bool m_changed = false;
    double m_wallClockStart = 0.0; // seconds since 1970
};

} // namespace zo::kesk
