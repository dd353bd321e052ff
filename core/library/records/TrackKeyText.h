#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

class AssetProperties;

// A 64-bit id as 16 upper-case hex digits, high 32 bits first (255 gives
// "00000000000000FF"): the name of a track's profile and cache files.
zo::vekit::String persistentIdText(uint64_t id);
// The key text of a track: its guid for a SoundCloud track (type 11), else
// the text of its persistent id.
zo::vekit::String trackKeyText(const AssetProperties& properties);
// Whether text is a key text (exactly 16 hex digits), the only names that are
// joined to the profiles or song-data folder: a server-given id could
// otherwise name a file outside them.
bool isTrackKeyText(const zo::vekit::String& text);

} // namespace zo::kesk
