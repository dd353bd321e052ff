/*
 * Resolves both paths and compares them part by part, not as text, so /a/bc does not count as
 * inside /a/b.
 */
#include "core/session_manager/InsideFolder.h"

#include <system_error>

namespace zo::kesk {

namespace fs = std::filesystem;

bool isInsideFolder(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    const fs::path file = fs::weakly_canonical(path, error);
    if (error)
        return false;
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f)
        if (f == file.end() || *f != *r)
            return false;
    // Parts must remain after the folder's own, so the folder itself gives false.
    return f != file.end();
}

} // namespace zo::kesk
