#pragma once

#include <functional>
#include <string>

#include "core/library/records/FileDigest.h"

namespace zo::kesk {

// The whole-content digest of the regular file at path, read in blocks.
// keepGoing, asked between blocks, cuts a long read short (a scan being
// stopped). Not known for a file that cannot be read (also not through a
// link), an empty one, or a read cut short.
FileDigest readFileDigest(const std::string& path, const std::function<bool()>& keepGoing = nullptr);

} // namespace zo::kesk
