#pragma once

#include <string>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::vekit {
class BackgroundFileWriter;
}

namespace zo::kesk {

class MixSet;
class Snapshot;

// The set file ("session.xml"): the set's tempo and crossfader and one
// "snapshot" per deck with its clips, effect slots and play position.

// Replaces the file at once; a failure is logged, leaves the old file and
// answers false. Given a writer, the file is queued on it (true).
bool writeSetFile(const zo::vekit::String& path, const MixSet& set,
    const zo::vekit::SimplePtrArray<Snapshot*>& snapshots, zo::vekit::BackgroundFileWriter* writer = nullptr);
// What writeSetFile would write, less the edit date: two saves with the same
// fingerprint hold the same session.
std::string setFileFingerprint(const MixSet& set, const zo::vekit::SimplePtrArray<Snapshot*>& snapshots);
// False (set unchanged, no snapshots) when the file cannot be read or its
// root element is not "document";
// otherwise updates the set and appends one snapshot per "snapshot".
bool readSetFile(const zo::vekit::String& path, MixSet& set, zo::vekit::SimplePtrArray<Snapshot*>& snapshots);

} // namespace zo::kesk
