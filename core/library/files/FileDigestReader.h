#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/library/records/FileDigest.h"

namespace zo::kesk {

// The audio digest of the regular song file at path: the SHA-256 of its
// audio packets as stored, read through the decoder module, so that a file
// whose tags alone changed (ID3, Vorbis comments, FLAC or MP4 tags, WAV
// chunks) keeps it and one with other audio does not. keepGoing, asked
// about once a megabyte, cuts a long read short (a scan being stopped). Not
// known for a file that cannot be read (also not through a link), an empty
// one, one whose audio cannot be read, or a read cut short. Its format is
// what the file states of how those packets play.
FileDigest readFileDigest(const std::string& path, const std::function<bool()>& keepGoing = nullptr);

// When the file was last changed, in nanoseconds since 1970: its status
// change time, which a write, a rename or a retag moves and which, unlike
// the modification time, no program can put back. It tells whether a digest
// read earlier may still hold. 0 when there is no such file (a link is not
// followed).
int64_t readFileModified(const std::string& path);

} // namespace zo::kesk
