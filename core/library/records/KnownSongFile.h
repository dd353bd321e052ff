#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "core/library/records/FileContentKey.h"
#include "core/library/records/FileDigest.h"

namespace zo::kesk {

// What the library holds of a song file it has seen: its content key and,
// once read, the digest of that content.
struct KnownSongFile {
    FileContentKey key;
    FileDigest digest;
    int64_t modified = 0; // the file's modification time then, ns since 1970; 0: not known
    uint32_t durationMs = 0; // as its tags or header stated; 0: not known
};

// By the track's persistent id (a hash of the file's path).
using KnownSongFiles = std::unordered_map<uint64_t, KnownSongFile>;

// Reads known files kept elsewhere (the tracks kept aside after a scan no
// longer saw them), on the caller's thread.
using KnownSongFilesReader = std::function<KnownSongFiles()>;

} // namespace zo::kesk
