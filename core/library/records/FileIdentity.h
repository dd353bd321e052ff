#pragma once

#include "core/library/records/AssetProperties.h"

namespace zo::kesk {

// Whether found, a file a scan saw at another path, is the one track was
// made from. Equal content keys only suggest it (two files with the same
// size, intro and outro but another middle share one); equal digests of the
// whole content confirm it. Where either digest is not known (a track of an
// older catalog, a file that could not be read) the tags must match too:
// what the match by tags alone accepts, and the content key besides.
bool isSameFile(const AssetProperties& track, const AssetProperties& found);

// Whether the two are known to hold other content: their content keys, or
// their digests, are both known and differ.
bool isOtherContent(const AssetProperties& a, const AssetProperties& b);

} // namespace zo::kesk
