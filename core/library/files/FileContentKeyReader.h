#pragma once

#include <string>

#include "core/library/records/FileContentKey.h"

namespace zo::kesk {

// The bytes of each end of a file that its content key hashes.
inline constexpr uint64_t kContentKeyEndBytes = 64 * 1024;

// The content key of the regular file at path: two reads of at most 64 KiB,
// whatever the file's size. Not known (zero) for a file that cannot be read
// or is empty.
FileContentKey readFileContentKey(const std::string& path);

} // namespace zo::kesk
