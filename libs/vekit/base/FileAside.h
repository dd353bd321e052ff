#pragma once

#include <string>

namespace zo::vekit {

// Renames a file that cannot be read to the first free "<path>.unreadable"
// name ("<path>.unreadable.2", ...), so that the next save, which writes the
// whole file, does not overwrite what a user or a repair could still use. An
// older unreadable file is kept as well.
struct FileAside {
    bool moved = false;
    // The name tried last (the new name when moved).
    std::string aside;
    // Why it was not moved: the rename's error or "no free name".
    std::string error;
};
FileAside moveFileAside(const std::string& path);

} // namespace zo::vekit
