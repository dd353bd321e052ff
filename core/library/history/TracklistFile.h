#pragma once

#include <cstdint>
#include <vector>

#include "core/library/history/MixRecordItem.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// The track list file of a recording: root "document" (vendor "Corvane",
// type "tracklist") with one "tracklist" element holding one "track"
// element per played track (name, artist, guid as 16 hex digits, starttime
// in seconds, restype "local", "soundcloud" or empty).

// Writes the entries; the file is replaced at once. False when it could not
// be written (errno set), which is logged when logFailure is set.
bool writeTracklistFile(
    const zo::vekit::String& path, const std::vector<MixRecordItem>& entries, bool logFailure = true);
// Appends one record per "track" element; false (and nothing appended) when
// the file cannot be loaded or parsed, or its root element is not
// "document".
bool readTracklistFile(const zo::vekit::String& path, zo::vekit::SimplePtrArray<MixRecordItem*>& out);

} // namespace zo::kesk
