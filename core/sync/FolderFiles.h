#pragma once

#include <cstdint>
#include <string>

namespace zo::kesk {

// File access inside a folder that other programs and machines write (the
// sync folder): every name is opened relative to a descriptor of the folder,
// never through a link, never blocking on a FIFO. Failures throw
// std::runtime_error with one line naming the file and the cause.

// Opens name inside parent (a descriptor, or AT_FDCWD for a path) as a
// folder without following a link; -1 with errno set when that fails.
int openFolderNoFollow(int parent, const std::string& name);

// Writes the bytes of sourcePath into the folder as name: they go into
// tempName, created exclusively (a link, FIFO or file standing at tempName is
// removed first, never written through), and tempName is renamed over name.
void replaceFileInFolder(
    int folder, const std::string& tempName, const std::string& name, const std::string& sourcePath);

// Opens name inside the folder once (no link, no blocking), checks on that
// descriptor that it is a regular file of at most maxBytes and copies it to
// destination, created exclusively with mode 0600 (whatever stood at
// destination is removed first).
void copyFileOutOfFolder(int folder, const std::string& name, uint64_t maxBytes, const std::string& destination);

} // namespace zo::kesk
