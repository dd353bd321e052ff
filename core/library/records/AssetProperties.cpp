/*
 * Implements a track record made of a fixed header and an optional heap block, whose absence marks
 * a missing track. Most accessors test for the block first, so callers can read defaults or have
 * writes dropped without checking; the direct cue-point accessors are the exception. Edits that
 * count as the user's move the modification time, in most cases under a stamp flag, while plain
 * setters leave it alone. Comparison, copying and clearing list the header fields by hand. A
 * library scan is merged in through copyMediaLibraryTags, which also decides whether a stored file
 * digest still holds.
 */
#include "core/library/records/AssetProperties.h"

#include <cstdio>

#include <boost/uuid/uuid_io.hpp>
#include <memory>

#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;
namespace pt = boost::posix_time;

namespace {

// Leaves out the resource id, so the same analysis held under another id counts as equal.
// Automatic and user values are compared separately, not through the combined getBPM() and
// getKey().
bool sameAnalysis(const TrackAnalysisInfo& a, const TrackAnalysisInfo& b)
{
    return a.getAutoBPM() == b.getAutoBPM() && a.getUserBPM() == b.getUserBPM()
        && a.getAutoDownbeat() == b.getAutoDownbeat() && a.getUserDownbeat() == b.getUserDownbeat()
        && a.getSourceLength() == b.getSourceLength() && a.getReplayGain() == b.getReplayGain()
        && a.getUserKey() == b.getUserKey() && a.getAutoKey() == b.getAutoKey() && a.getHeaderPad() == b.getHeaderPad();
}

// Compares everything but the name.
bool samePlacement(const CuePoint& a, const CuePoint& b)
{
    return a.m_position == b.m_position && a.m_id == b.m_id && a.m_hotCueIndex == b.m_hotCueIndex
        && a.m_type == b.m_type && a.m_loopLengthTicks == b.m_loopLengthTicks && a.m_loopLength == b.m_loopLength;
}

// Used for record equality, where a renamed cue makes a difference. setCuePoints uses
// samePlacement instead, so a rename alone does not move the modification time there.
bool sameCue(const CuePoint& a, const CuePoint& b)
{
    return a.m_name == b.m_name && samePlacement(a, b);
}

} // namespace

// A new record starts with a UUID of its own from the shared generator, with the state left at its
// initial 1.
AssetProperties::AssetProperties(bool withExtended)
    : m_zoUID(sharedUUIDGenerator())
{
    if (withExtended) {
        m_extended = std::make_unique<AssetExtendedProperties>();
    }
}

// Written out because the unique_ptr block cannot be copied by default. The copy keeps the UUID,
// so it stands for the same track. A new header field has to be added here, in the assignment, in
// clear() and in operator==.
AssetProperties::AssetProperties(const AssetProperties& other)
    : m_resID(other.m_resID)
    , m_persistentID(other.m_persistentID)
    , m_zoUID(other.m_zoUID)
    , m_zoUIDState(other.m_zoUIDState)
    , m_title(other.m_title)
    , m_artist(other.m_artist)
    , m_album(other.m_album)
    , m_guid(other.m_guid)
    , m_reservedText(other.m_reservedText)
{
    if (other.m_extended) {
        m_extended = std::make_unique<AssetExtendedProperties>(*other.m_extended);
    }
}

AssetProperties& AssetProperties::operator=(const AssetProperties& other)
{
    if (this == &other) {
        return *this;
    }
    m_resID = other.m_resID;
    m_persistentID = other.m_persistentID;
    m_zoUID = other.m_zoUID;
    m_zoUIDState = other.m_zoUIDState;
    m_title = other.m_title;
    m_artist = other.m_artist;
    m_album = other.m_album;
    m_guid = other.m_guid;
    m_reservedText = other.m_reservedText;
    // The block's presence is copied too: assigning from a missing track drops this record's
    // block. Where both have one, the existing block is overwritten in place, which saves an
    // allocation.
    if (!other.m_extended) {
        m_extended.reset();
    } else if (m_extended) {
        *m_extended = *other.m_extended;
    } else {
        m_extended = std::make_unique<AssetExtendedProperties>(*other.m_extended);
    }
    return *this;
}

AssetProperties::~AssetProperties() = default;

void AssetProperties::clear()
{
    m_resID = AssetResID();
    m_persistentID = 0;
    // A cleared record is a new identity, so it takes a fresh UUID and the initial state 1 instead
    // of keeping the old ones.
    m_zoUID = sharedUUIDGenerator();
    m_zoUIDState = 1;
    m_title.clear();
    m_artist.clear();
    m_album.clear();
    m_guid.clear();
    m_reservedText.clear();
    if (m_extended) {
        // Saved across the reset because a default block has m_available true, which would turn an
        // unavailable track into a playable one.
        const bool available = m_extended->m_available;
        *m_extended = AssetExtendedProperties();
        m_extended->m_available = available;
    }
}

void AssetProperties::enableExtendedProperties(bool enable)
{
    // Disabling destroys everything in the block, cue points and analysis included. Enabling a
    // record that already has one keeps its contents.
    if (!enable) {
        m_extended.reset();
    } else if (!m_extended) {
        m_extended = std::make_unique<AssetExtendedProperties>();
    }
}

void AssetProperties::setAvailable(bool available)
{
    // Only making a track available creates the block. Making it unavailable keeps an existing
    // block with its data and just lowers the flag; a record without a block stays as it is.
    if (available) {
        enableExtendedProperties(true);
    }
    if (m_extended) {
        m_extended->m_available = available;
    }
}

String AssetProperties::getTurnovaIDString() const
{
    if (uuidIsNil(m_zoUID)) {
        return String();
    }
    try {
        return String(boost::uuids::to_string(m_zoUID));
    } catch (const std::exception&) {
        zo::logger::Logger::instance().logf("### getTurnovaIDString() failed!\n");
        return String();
    }
}

void AssetProperties::SetZoUID(const String& text, uint32_t state)
{
    // Parsed into a local first, so that a failure leaves both the stored bytes and the state
    // untouched.
    boost::uuids::uuid uuid;
    if (!parseUuid(text.toStdString(), uuid)) {
        zo::vekit::logMessage("### SetZoUID_CAssetProperties(zo::vekit::String) failed!\n");
        return;
    }
    m_zoUID = uuid;
    m_zoUIDState = state;
}

// Block accessors: defaults without the block, setters ignored.
#define ZO_BLOCK_FIELD(Type, getter, setter, field, fallback)                                                          \
    Type AssetProperties::getter() const                                                                               \
    {                                                                                                                  \
        return m_extended ? m_extended->field : fallback;                                                              \
    }                                                                                                                  \
    void AssetProperties::setter(Type value)                                                                           \
    {                                                                                                                  \
        if (m_extended) {                                                                                              \
            m_extended->field = value;                                                                                 \
        }                                                                                                              \
    }

// These setters do not stamp the modification time; a caller that wants the change dated calls
// touchModificationTime() itself. The fallback 0 for the author type equals kAuthorUnknown.
ZO_BLOCK_FIELD(uint32_t, getTrackNumber, setTrackNumber, m_trackNumber, 0)
ZO_BLOCK_FIELD(uint32_t, getTrackCount, setTrackCount, m_trackCount, 0)
ZO_BLOCK_FIELD(uint32_t, getDurationMs, setDurationMs, m_durationMs, 0)
ZO_BLOCK_FIELD(uint32_t, getYear, setYear, m_year, 0)
ZO_BLOCK_FIELD(uint64_t, getAlbumPersistentID, setAlbumPersistentID, m_albumPersistentID, 0)
ZO_BLOCK_FIELD(uint32_t, getRating, setRating, m_rating, 0)
ZO_BLOCK_FIELD(uint32_t, getAuthorType, setAuthorType, m_authorType, 0)
#undef ZO_BLOCK_FIELD

void AssetProperties::forgetAudioAnalysis()
{
    // Tags, paths, lock, content key and digest stay, and the modification time does not move. The
    // fresh analysis record also loses its resource id, unlike in takeAudioAnalysis.
    if (m_extended) {
        m_extended->m_analysisInfo = TrackAnalysisInfo();
        m_extended->m_cuePoints.clear();
    }
}

void AssetProperties::takeAudioAnalysis(const AssetProperties& from)
{
    // Both records need the block; if either lacks it, the analysis and cue points here stay as
    // they were.
    if (m_extended && from.m_extended) {
        // Kept aside because the assignment below brings the other track's resource id along with
        // the analysis.
        const AssetResID own = m_extended->m_analysisInfo.getResID();
        m_extended->m_analysisInfo = from.m_extended->m_analysisInfo;
        m_extended->m_analysisInfo.setResID(own);
        m_extended->m_cuePoints = from.m_extended->m_cuePoints;
    }
}

FileContentKey AssetProperties::getContentKey() const
{
    return m_extended ? m_extended->m_contentKey : FileContentKey {};
}

void AssetProperties::setContentKey(const FileContentKey& key)
{
    if (m_extended) {
        m_extended->m_contentKey = key;
    }
}

FileDigest AssetProperties::getFileDigest() const
{
    return m_extended ? m_extended->m_fileDigest : FileDigest {};
}

void AssetProperties::setFileDigest(const FileDigest& digest)
{
    if (m_extended) {
        m_extended->m_fileDigest = digest;
    }
}

int64_t AssetProperties::getFileModified() const
{
    // 0 also stands for an unknown time in the block itself, and copyMediaLibraryTags takes it
    // that way.
    return m_extended ? m_extended->m_fileModified : 0;
}

void AssetProperties::setFileModified(int64_t nanoseconds)
{
    if (m_extended) {
        m_extended->m_fileModified = nanoseconds;
    }
}

#define ZO_BLOCK_TEXT(getter, setter, field)                                                                           \
    String AssetProperties::getter() const                                                                             \
    {                                                                                                                  \
        return m_extended ? m_extended->field : String();                                                              \
    }                                                                                                                  \
    void AssetProperties::setter(const String& value)                                                                  \
    {                                                                                                                  \
        if (m_extended) {                                                                                              \
            m_extended->field = value;                                                                                 \
        }                                                                                                              \
    }

ZO_BLOCK_TEXT(getAlbumArtist, setAlbumArtist, m_albumArtist)
ZO_BLOCK_TEXT(getGenre, setGenre, m_genre)
ZO_BLOCK_TEXT(getFilePath, setFilePath, m_filePath)
ZO_BLOCK_TEXT(getCacheFilePath, setCacheFilePath, m_cacheFilePath)
#undef ZO_BLOCK_TEXT

int32_t AssetProperties::getDurationSeconds() const
{
    // The cast cuts off the fraction: 245999 ms gives 245.999 and so 245 s.
    return static_cast<int32_t>(getDurationMs() * 0.001);
}

void AssetProperties::setDurationSeconds(int32_t seconds)
{
    // Stores whole seconds only, so writing back the value of getDurationSeconds() loses the rest:
    // 245999 ms becomes 245000 ms.
    setDurationMs(static_cast<uint32_t>(seconds) * 1000u);
}

pt::ptime AssetProperties::getModificationTime() const
{
    return m_extended ? m_extended->m_modificationTime : minDateTime();
}

void AssetProperties::setModificationTime(const pt::ptime& time)
{
    if (m_extended) {
        m_extended->m_modificationTime = storableTime(time);
    }
}

void AssetProperties::touchModificationTime()
{
    if (m_extended) {
        m_extended->m_modificationTime = utcNow();
    }
}

bool AssetProperties::isLocked() const
{
    return m_extended && m_extended->m_locked;
}

void AssetProperties::setLock(bool locked, bool stamp)
{
    if (!m_extended) {
        return;
    }
    // The old value is not compared, so locking an already locked track with stamp renews both
    // times.
    m_extended->m_locked = locked;
    if (stamp) {
        m_extended->m_lockModificationTime = utcNow();
        m_extended->m_modificationTime = utcNow();
    }
}

pt::ptime AssetProperties::getLockModificationTime() const
{
    return m_extended ? m_extended->m_lockModificationTime : minDateTime();
}

void AssetProperties::setLockModificationTime(const pt::ptime& time)
{
    if (m_extended) {
        m_extended->m_lockModificationTime = storableTime(time);
    }
}

void AssetProperties::touchLockModificationTime()
{
    // Moves the lock time alone; setLock with stamp moves the modification time as well.
    if (m_extended) {
        m_extended->m_lockModificationTime = utcNow();
    }
}

TrackAnalysisInfo AssetProperties::getAnalysisInfo() const
{
    return m_extended ? m_extended->m_analysisInfo : TrackAnalysisInfo();
}

void AssetProperties::setAnalysisInfo(const TrackAnalysisInfo& info, bool stamp)
{
    // Storing an equal analysis again returns before the stamp, so it changes neither the date nor
    // the author. A differing resource id in info is then not taken over either.
    if (!m_extended || sameAnalysis(info, m_extended->m_analysisInfo)) {
        return;
    }
    m_extended->m_analysisInfo = info;
    if (stamp) {
        m_extended->m_modificationTime = utcNow();
        m_extended->m_authorType = kAuthorUser;
    }
}

float AssetProperties::getBPM() const
{
    return m_extended ? m_extended->m_analysisInfo.getBPM() : 0.0f;
}

int32_t AssetProperties::getKey() const
{
    return m_extended ? m_extended->m_analysisInfo.getKey() : TrackAnalysisInfo::kNoKey;
}

int64_t AssetProperties::getGridAnchor() const
{
    // Without the block the anchor is -1, not 0 as in most of the other numeric getters.
    return m_extended ? m_extended->m_analysisInfo.getDownbeat() : -1;
}

bool AssetProperties::hasKey() const
{
    return m_extended && m_extended->m_analysisInfo.hasKey();
}

bool AssetProperties::hasBPM() const
{
    return m_extended && m_extended->m_analysisInfo.hasBPM();
}

std::size_t AssetProperties::getCuePointCount() const
{
    return m_extended ? m_extended->m_cuePoints.size() : 0;
}

CuePoint* AssetProperties::getCuePointRef(std::size_t index)
{
    // The pointer leads into the vector's own storage, so adding, removing or replacing cue points
    // can leave it dangling. Neither the block nor the index is checked, and edits made through
    // the pointer do not stamp.
    return &m_extended->m_cuePoints[index];
}

CuePoint AssetProperties::getCuePoint(std::size_t index) const
{
    return m_extended->m_cuePoints[index];
}

std::vector<CuePoint> AssetProperties::getCuePoints() const
{
    return m_extended ? m_extended->m_cuePoints : std::vector<CuePoint>();
}

void AssetProperties::addCuePoint(const CuePoint& cue, bool stamp)
{
    if (!m_extended) {
        return;
    }
    m_extended->m_cuePoints.push_back(cue);
    if (stamp) {
        m_extended->m_modificationTime = utcNow();
    }
}

void AssetProperties::reserveCuePoints(std::size_t count)
{
    if (m_extended) {
        m_extended->m_cuePoints.reserve(count);
    }
}

void AssetProperties::removeCuePoint(std::size_t index, bool stamp)
{
    // An index past the end is ignored here, whereas getCuePoint and getCuePointRef rely on the
    // caller for it.
    if (!m_extended || index >= m_extended->m_cuePoints.size()) {
        return;
    }
    // Later cue points move down by one: removing index 1 of four turns 2 and 3 into 1 and 2. A
    // loop that removes several should run from the highest index down.
    m_extended->m_cuePoints.erase(m_extended->m_cuePoints.begin() + static_cast<std::ptrdiff_t>(index));
    if (stamp) {
        m_extended->m_modificationTime = utcNow();
    }
}

bool AssetProperties::hasGridCue() const
{
    if (!m_extended) {
        return false;
    }
    for (const CuePoint& cue : m_extended->m_cuePoints) {
        if (cue.m_type == kCuePointGrid) {
            return true;
        }
    }
    return false;
}

void AssetProperties::copyCuePointsTo(zo::vekit::SimplePtrArray<CuePoint*>& cues) const
{
    if (!m_extended) {
        return;
    }
    // The array receives separate heap copies, so changing them does not touch this record.
    // Nothing here empties the array first.
    for (const CuePoint& cue : m_extended->m_cuePoints) {
        zo::vekit::addOwned(cues, std::make_unique<CuePoint>(cue));
    }
}

void AssetProperties::setCuePoints(const std::vector<CuePoint>& cues, bool stamp)
{
    if (!m_extended) {
        return;
    }
    if (stamp) {
        // Starting from the size test keeps the loop from running when the counts differ, so the
        // index never passes the end of the stored list. Cues are compared by position in the
        // list, so two swapped cues count as a change.
        bool changed = cues.size() != m_extended->m_cuePoints.size();
        for (std::size_t i = 0; !changed && i < cues.size(); ++i) {
            changed = !samePlacement(cues[i], m_extended->m_cuePoints[i]);
        }
        if (changed) {
            m_extended->m_modificationTime = utcNow();
        }
    }
    // Stored even when no change was found, since a name may differ without counting as one.
    m_extended->m_cuePoints = cues;
}

void AssetProperties::setCuePointsFrom(const zo::vekit::SimplePtrArray<CuePoint*>& cues)
{
    if (!m_extended) {
        return;
    }
    // Has to come before the clear, which would lose the old count. There is no stamp flag here:
    // replacing three cues by three others leaves the time alone, replacing them by two moves it.
    if (cues.count() != m_extended->m_cuePoints.size()) {
        m_extended->m_modificationTime = utcNow();
    }
    // The cues are copied from the pointers after the own list is emptied, so the array must not
    // hold pointers got from getCuePointRef of this record, nor null ones.
    m_extended->m_cuePoints.clear();
    for (const CuePoint* cue : cues) {
        m_extended->m_cuePoints.push_back(*cue);
    }
}

bool AssetProperties::operator==(const AssetProperties& other) const
{
    if (m_resID != other.m_resID || m_persistentID != other.m_persistentID) {
        return false;
    }
    // The states go into the comparison together with the bytes, so uuidsNotEqual decides what a
    // given state means for equality.
    if (uuidsNotEqual(m_zoUID, m_zoUIDState, other.m_zoUID, other.m_zoUIDState)) {
        return false;
    }
    if (m_title != other.m_title || m_artist != other.m_artist || m_album != other.m_album) {
        return false;
    }
    // Both records have the block or neither has it after this test; the dereference of
    // other.m_extended further down depends on that.
    if (hasExtendedProperties() != other.hasExtendedProperties()) {
        return false;
    }
    if (m_guid != other.m_guid || m_reservedText != other.m_reservedText) {
        return false;
    }
    if (!m_extended) {
        return true;
    }
    const AssetExtendedProperties& a = *m_extended;
    const AssetExtendedProperties& b = *other.m_extended;
    if (a.m_albumArtist != b.m_albumArtist || a.m_genre != b.m_genre || a.m_trackNumber != b.m_trackNumber
        || a.m_trackCount != b.m_trackCount || a.m_durationMs != b.m_durationMs || a.m_year != b.m_year
        || a.m_albumPersistentID != b.m_albumPersistentID || a.m_rating != b.m_rating || a.m_filePath != b.m_filePath
        || a.m_cacheFilePath != b.m_cacheFilePath || a.m_contentKey != b.m_contentKey
        || a.m_fileDigest != b.m_fileDigest || a.m_fileModified != b.m_fileModified
        || a.m_modificationTime != b.m_modificationTime || a.m_authorType != b.m_authorType || a.m_locked != b.m_locked
        || a.m_lockModificationTime != b.m_lockModificationTime) {
        return false;
    }
    // The counts must match before the loop below, which indexes both lists with one counter.
    // Order matters: the same cues in another order make the records unequal.
    if (!sameAnalysis(a.m_analysisInfo, b.m_analysisInfo) || a.m_cuePoints.size() != b.m_cuePoints.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.m_cuePoints.size(); ++i) {
        if (!sameCue(a.m_cuePoints[i], b.m_cuePoints[i])) {
            return false;
        }
    }
    return true;
}

void AssetProperties::copyMediaLibraryTags(const AssetProperties& source)
{
    // The texts are taken even for a missing track, and empty ones replace existing ones. Ids and
    // the UUID stay this record's own.
    m_title = source.m_title;
    m_artist = source.m_artist;
    m_album = source.m_album;
    // Lock, analysis, cue points, file paths, author and modification time are not taken from the
    // scan, so what the user did to the track survives it.
    if (m_extended && source.m_extended) {
        m_extended->m_albumArtist = source.m_extended->m_albumArtist;
        m_extended->m_genre = source.m_extended->m_genre;
        m_extended->m_trackNumber = source.m_extended->m_trackNumber;
        m_extended->m_trackCount = source.m_extended->m_trackCount;
        m_extended->m_durationMs = source.m_extended->m_durationMs;
        m_extended->m_year = source.m_extended->m_year;
        m_extended->m_albumPersistentID = source.m_extended->m_albumPersistentID;
        m_extended->m_rating = source.m_extended->m_rating;
        // The scan read the file as it is now. A digest of other content
        // than the scan's no longer holds, even when the scan has none yet.
        const FileContentKey scannedKey = source.m_extended->m_contentKey;
        const int64_t scannedModified = source.m_extended->m_fileModified;
        // Two known times that differ count as a change; a 0 on either side says nothing. Stored
        // 100 and scanned 200 is modified, stored 0 and scanned 200 is not.
        const bool modified
            = scannedModified != 0 && m_extended->m_fileModified != 0 && scannedModified != m_extended->m_fileModified;
        // Without a scanned key the stored key and digest are both kept, even when the times
        // differ.
        if (scannedKey.isKnown()) {
            if (scannedKey != m_extended->m_contentKey || modified) {
                // An equal key is not enough to keep the digest: with the same key but times 100
                // and 200 it is dropped. The test must run before the new key and time are stored,
                // or there would be nothing left to compare with.
                m_extended->m_fileDigest = FileDigest {};
            }
            m_extended->m_contentKey = scannedKey;
        }
        // A scan that does not know the time leaves the earlier one in place for the next
        // comparison.
        if (scannedModified != 0) {
            m_extended->m_fileModified = scannedModified;
        }
        // Comes last so that a digest delivered by the scan fills the place of one just dropped.
        // If the scan has none, the field keeps what the step above left.
        if (source.m_extended->m_fileDigest.isKnown()) {
            m_extended->m_fileDigest = source.m_extended->m_fileDigest;
        }
    }
}

} // namespace zo::kesk
