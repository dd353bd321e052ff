#include "core/library/files/PlaylistFolder.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

#include "core/library/files/PlaylistFile.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/RegularFile.h"
#include "vekit/base/UnreadableFile.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

bool isKeptAside(const std::string& name)
{
    return name.find(".unreadable-") != std::string::npos;
}

// The names in folder, in the order the listing gives; none when it cannot
// be listed.
std::vector<std::string> namesIn(const String& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.c_str(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        names.push_back(entries->path().filename().string());
    }
    return names;
}

} // namespace

void readPlaylistFolder(const String& folder, const char* owner,
    const std::function<void(std::vector<std::shared_ptr<PlaylistData>>&)>& readFile)
{
    for (const std::string& name : namesIn(folder)) {
        if (isKeptAside(name)) {
            continue;
        }
        const String path = zo::vekit::joinPath(folder, String(name));
        struct stat info { };
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            zo::vekit::keepUnreadableFile(path.toStdString(), owner, "a folder where a playlist file should be");
            continue;
        }
        // Links are followed to what they name; only a regular file is read.
        // A named pipe, socket or device would never end: kept aside unopened,
        // so that the user hears of the list, and its next save is not lost.
        if (::stat(path.c_str(), &info) != 0) {
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            zo::vekit::keepUnreadableFile(
                path.toStdString(), owner, zo::vekit::describeOpenError(zo::vekit::kNotRegularFile));
            continue;
        }
        std::vector<std::shared_ptr<PlaylistData>> playlists;
        std::string problem;
        loadPlaylistFile(path, playlists, &problem);
        if (!problem.empty()) {
            zo::vekit::keepUnreadableFile(path.toStdString(), owner, problem);
            continue;
        }
        readFile(playlists);
    }
}

} // namespace zo::kesk
