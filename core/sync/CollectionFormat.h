#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace zo::kesk::collection {

// The element and attribute names of the collection file, compared exactly.
inline constexpr const char* kRoot = "WKX";
inline constexpr const char* kVersion = "VERSION";
inline constexpr const char* kVersionValue = "17";
inline constexpr const char* kHead = "HEAD";
inline constexpr const char* kCompany = "COMPANY";
inline constexpr const char* kProgram = "PROGRAM";
inline constexpr const char* kCollection = "COLLECTION";
inline constexpr const char* kEntries = "ENTRIES";
inline constexpr const char* kEntry = "ENTRY";
inline constexpr const char* kUuid = "UUID";
inline constexpr const char* kUuidState = "UUID_STATE";
inline constexpr const char* kLock = "LOCK";
inline constexpr const char* kLockModificationTime = "LOCK_MODIFICATION_TIME";
inline constexpr const char* kModifiedDate = "MODIFIED_DATE";
inline constexpr const char* kModifiedTime = "MODIFIED_TIME";
inline constexpr const char* kTitle = "TITLE";
inline constexpr const char* kArtist = "ARTIST";
inline constexpr const char* kItunes = "ITUNES";
inline constexpr const char* kPersistentId = "PERSISTENT_ID";
inline constexpr const char* kPlaytime = "PLAYTIME";
inline constexpr const char* kModificationInfo = "MODIFICATION_INFO";
inline constexpr const char* kAuthorType = "AUTHOR_TYPE";
inline constexpr const char* kMusicalKey = "MUSICAL_KEY";
inline constexpr const char* kValue = "VALUE";
inline constexpr const char* kAlbum = "ALBUM";
inline constexpr const char* kTrack = "TRACK";
inline constexpr const char* kOfTracks = "OF_TRACKS";
inline constexpr const char* kInfo = "INFO";
inline constexpr const char* kGenre = "GENRE";
inline constexpr const char* kReleaseDate = "RELEASE_DATE";
inline constexpr const char* kTempo = "TEMPO";
inline constexpr const char* kBpm = "BPM";
inline constexpr const char* kCue = "CUE_V2";
inline constexpr const char* kName = "NAME";
inline constexpr const char* kHotcue = "HOTCUE";
inline constexpr const char* kStart = "START";
inline constexpr const char* kType = "TYPE";
inline constexpr const char* kLen = "LEN";
inline constexpr const char* kLocation = "LOCATION";
inline constexpr const char* kLoudness = "LOUDNESS";
inline constexpr const char* kPerceivedDb = "PERCEIVED_DB";
inline constexpr const char* kLoopInfo = "LOOPINFO";
inline constexpr const char* kPlaylists = "PLAYLISTS";
inline constexpr const char* kNode = "NODE";
inline constexpr const char* kSubnodes = "SUBNODES";
inline constexpr const char* kCount = "COUNT";
inline constexpr const char* kPlaylist = "PLAYLIST";
inline constexpr const char* kModificationTime = "MODIFICATION_TIME";
inline constexpr const char* kPrimaryKey = "PRIMARYKEY";
inline constexpr const char* kFolderType = "FOLDER";
inline constexpr const char* kPlaylistType = "PLAYLIST";
inline constexpr const char* kRootNodeName = "$ROOT";
inline constexpr const char* kListType = "LIST";
inline constexpr const char* kTrackType = "TRACK";

inline constexpr const char* kCompanyValue = "Turnova DJ Project";
inline constexpr const char* kProgramValue = "Turnova DJ";
inline constexpr const char* kAutoGridName = "AutoGrid Turnova DJ";
inline constexpr const char* kRootPlaylistUUID = "11111111-1111-1111-1111-111111111111";

// 100-ns units per second and the sample rate of beat-grid anchors.
inline constexpr double kTicksPerSecond = 10000000.0;
inline constexpr double kAnchorSampleRate = 44100.0;

// A real number as printf's "%g" writes it: 6 significant digits.
std::string formatReal(double value);
// Decimal integer texts.
std::string formatInt(int64_t value);
// The leading decimal digits (with an optional sign); 0 when there are none,
// clamped to the int64 range.
int64_t parseInt(const std::string& text);
// A finite real, or nothing for empty, unreadable or non-finite text.
std::optional<double> parseReal(const std::string& text);

// "unknown", "importer", "application", "user" for 0..3 (else "unknown"),
// and back by exact text (anything else 0).
const char* authorTypeToText(uint32_t author);
uint32_t authorTypeFromText(const std::string& text);

// The file's cue TYPE of a record cue type, -1 for a type outside 0..5; and
// the record type of a file TYPE (0 for anything outside 0..5).
int fileCueType(uint32_t recordType);
uint32_t recordCueType(int64_t fileType);

// MODIFIED_DATE ("2016/5/3") and MODIFIED_TIME ("45296", seconds since
// midnight) of a UTC time; not-a-date-time counts as the null date.
std::string formatModifiedDate(const boost::posix_time::ptime& time);
std::string formatModifiedTime(const boost::posix_time::ptime& time);
// Both texts back to a UTC time, normalised as timegm does; the null date
// when either is empty, the date lacks two "/", or the result is out of range.
boost::posix_time::ptime parseModifiedDateTime(const std::string& date, const std::string& time);

// A position in 100-ns ticks as START milliseconds (through single
// precision, as the file format fixes).
double ticksToFileMilliseconds(int64_t ticks);
// START or LEN milliseconds back to 100-ns ticks, truncated; nothing when
// the value is not finite or beyond the 64-bit tick range.
std::optional<int64_t> fileMillisecondsToTicks(double milliseconds);
// The automatic grid marker's START of a sample position at 44100 Hz.
double anchorToFileMilliseconds(int64_t samples);
// A position in 100-ns ticks as a 32-bit sample position at 44100 Hz;
// nothing when it does not fit.
std::optional<int32_t> ticksToAnchor(int64_t ticks);
// Musical length of a loop in 1/4096 beat at bpm.
int64_t musicalLoopLength(float bpm, int64_t loopTicks);

} // namespace zo::kesk::collection
