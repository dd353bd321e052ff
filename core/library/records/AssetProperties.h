#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/uuid/uuid.hpp>

#include "core/library/records/AssetExtendedProperties.h"
#include "core/library/records/CuePoint.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::kesk {

// The per-track metadata record of the music library. The header (ids, UUID
// with its state, texts) is always there; the extended block makes the track
// present. A record without the block is a missing track: known by identity
// and texts but not playable. Block getters answer the defaults and block
// setters do nothing while the block is absent. Copies are deep.
//
// Operations with a stamp flag set the modification time to the current UTC
// time only when it is true; file readers and merges pass false.
class AssetProperties {
public:
    explicit AssetProperties(bool withExtended);
    AssetProperties(const AssetProperties& other);
    AssetProperties& operator=(const AssetProperties& other);
    // Moves leave the other a record without texts or extended block; they
    // let vectors of records grow without copying every record again.
    AssetProperties(AssetProperties&& other) noexcept = default;
    AssetProperties& operator=(AssetProperties&& other) noexcept = default;
    virtual ~AssetProperties();

    // A fresh record that keeps whether the block exists (and m_available).
    void clear();

    void enableExtendedProperties(bool enable);
    bool hasExtendedProperties() const { return m_extended != nullptr; }
    bool lacksExtendedProperties() const { return m_extended == nullptr; }
    void setAvailable(bool available);
    bool isAvailable() const { return m_extended != nullptr && m_extended->m_available; }

    uint32_t getZoUIDState() const { return m_zoUIDState; }
    void setZoUIDState(uint32_t state) { m_zoUIDState = state; }
    // Replaces the UUID bytes; keeps the state.
    void setZoUIDBytes(const boost::uuids::uuid& uuid) { m_zoUID = uuid; }
    // 36 lower-case characters; empty for the nil UUID.
    zo::vekit::String getTurnovaIDString() const;
    // Parses the text as a UUID and stores it with the state; invalid text
    // changes nothing and prints one line to standard output.
    void SetZoUID(const zo::vekit::String& text, uint32_t state);

    zo::vekit::String getAlbumArtist() const;
    void setAlbumArtist(const zo::vekit::String& text);
    zo::vekit::String getGenre() const;
    void setGenre(const zo::vekit::String& text);
    uint32_t getTrackNumber() const;
    void setTrackNumber(uint32_t number);
    uint32_t getTrackCount() const;
    void setTrackCount(uint32_t count);
    uint32_t getDurationMs() const;
    void setDurationMs(uint32_t milliseconds);
    // Whole seconds, truncated.
    int32_t getDurationSeconds() const;
    void setDurationSeconds(int32_t seconds);
    uint32_t getYear() const;
    void setYear(uint32_t year);
    uint64_t getAlbumPersistentID() const;
    void setAlbumPersistentID(uint64_t id);
    uint32_t getRating() const;
    void setRating(uint32_t rating);
    zo::vekit::String getFilePath() const;
    void setFilePath(const zo::vekit::String& path);
    zo::vekit::String getCacheFilePath() const;
    void setCacheFilePath(const zo::vekit::String& path);
    FileContentKey getContentKey() const;
    // Drops what was learnt from the file's audio (analysis, tempo, grid,
    // replay gain, cue points): the file now holds other audio.
    void forgetAudioAnalysis();
    // Takes what was learnt from the audio of from (analysis, tempo, grid,
    // replay gain, cue points): this file now holds that audio.
    void takeAudioAnalysis(const AssetProperties& from);
    void setContentKey(const FileContentKey& key);
    FileDigest getFileDigest() const;
    void setFileDigest(const FileDigest& digest);
    // When the song file was last changed (its status change time, ns since
    // 1970) as the scan read it; 0: not known.
    int64_t getFileModified() const;
    void setFileModified(int64_t nanoseconds);
    uint32_t getAuthorType() const;
    void setAuthorType(uint32_t author);
    boost::posix_time::ptime getModificationTime() const;
    // Not-a-date-time is stored as 1400-01-01 00:00:00.
    void setModificationTime(const boost::posix_time::ptime& time);
    void touchModificationTime();
    bool isLocked() const;
    // With stamp, the lock time and then the modification time become now.
    void setLock(bool locked, bool stamp);
    boost::posix_time::ptime getLockModificationTime() const;
    void setLockModificationTime(const boost::posix_time::ptime& time);
    void touchLockModificationTime();

    TrackAnalysisInfo getAnalysisInfo() const;
    // Stores the record unless it equals the stored one in every field but
    // the resource id; with stamp, a change also stamps and makes the author
    // the user.
    void setAnalysisInfo(const TrackAnalysisInfo& info, bool stamp);
    float getBPM() const;
    int32_t getKey() const;
    int64_t getGridAnchor() const;
    bool hasKey() const;
    bool hasBPM() const;

    // The index operations need the block and an index below the count.
    std::size_t getCuePointCount() const;
    CuePoint* getCuePointRef(std::size_t index);
    CuePoint getCuePoint(std::size_t index) const;
    std::vector<CuePoint> getCuePoints() const;
    void addCuePoint(const CuePoint& cue, bool stamp);
    // Room for count cue points in all, so a reader adding them one by one
    // allocates once.
    void reserveCuePoints(std::size_t count);
    void removeCuePoint(std::size_t index, bool stamp);
    bool hasGridCue() const;
    void copyCuePointsTo(zo::vekit::SimplePtrArray<CuePoint*>& cues) const;
    // With stamp, stamps when the count or any position, id, hot-cue index,
    // type or loop length differs (names are not compared).
    void setCuePoints(const std::vector<CuePoint>& cues, bool stamp);
    // Stamps when the count differs.
    void setCuePointsFrom(const zo::vekit::SimplePtrArray<CuePoint*>& cues);

    // Every field but m_available takes part.
    bool operator==(const AssetProperties& other) const;
    bool operator!=(const AssetProperties& other) const { return !(*this == other); }

    // Title, artist, album and, when both have the block, the tags of the
    // device music library and the content key the scan read.
    void copyMediaLibraryTags(const AssetProperties& source);

    AssetResID m_resID;
    uint64_t m_persistentID = 0;
    boost::uuids::uuid m_zoUID;
    uint32_t m_zoUIDState = 1;
    zo::vekit::String m_title;
    zo::vekit::String m_artist;
    zo::vekit::String m_album;
    zo::vekit::String m_guid; // 16 hex digits of a 64-bit id where no persistent id exists
    zo::vekit::String m_reservedText;

private:
    std::unique_ptr<AssetExtendedProperties> m_extended;
};

} // namespace zo::kesk
