#pragma once

#include "core/library/records/AssetProperties.h"

namespace zo::kesk {

// Whether found, a file a scan saw at another path, holds the audio track
// was made from. Where both audio digests are known they decide (a file
// moved and retagged is still the track's). Where either is not known (a
// track of an older catalog, a file whose audio could not be read) the
// content keys (size and ends) and the tags must match: what the match by
// tags alone accepts, and the content key besides.
bool isSameFile(const AssetProperties& track, const AssetProperties& found);

// Whether the two are known to hold other audio: their audio digests are
// both known and differ, or, where either is not known, their content keys
// are both known and differ (until a track's digest is read, any change of
// its file counts as other audio).
bool isOtherContent(const AssetProperties& a, const AssetProperties& b);

} // namespace zo::kesk
