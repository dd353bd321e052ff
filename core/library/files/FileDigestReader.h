#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/library/records/FileDigest.h"

namespace zo::kesk {

// The whole-content digest of the regular file at path, read in blocks.
// keepGoing, asked between blocks, cuts a long read short (a scan being
// stopped). Not known for a file that cannot be read (also not through a
// link), an empty one, or a read cut short.
FileDigest readFileDigest(const std::string& path, const std::function<bool()>& keepGoing = nullptr);

// The file's modification time in nanoseconds since 1970, which tells
// whether a digest read earlier may still hold; 0 when there is no such
// file (a link is not followed).
int64_t readFileModified(const std::string& path);

} // namespace zo::kesk
