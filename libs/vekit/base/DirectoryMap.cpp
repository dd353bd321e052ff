/*
 * Settles where the private data tree lives, creates its main folders and builds the application's
 * paths from two roots. The constructor first tries to place the data under the container and
 * otherwise falls back to the home folder; only then does it create folders. Cache files, the
 * outbox and the temp folder hang off the home folder, while the catalogs, profiles and media hang
 * off m_dataRoot. The path getters just join strings and do not check that anything exists.
 */
#include "vekit/base/DirectoryMap.h"

#include <boost/filesystem.hpp>
#include <iostream>
#include <sys/stat.h>
#include <vector>

#include "vekit/base/Bundle.h"
#include "vekit/base/FileUtils.h"

namespace zo::kesk {

using zo::vekit::joinPath;
using zo::vekit::String;
namespace fs = boost::filesystem;

namespace {

const char* const kApplicationIdentifier = "com.corvane.turnovadj";

// Both the move between roots and getPrivatePath build the location here, so the tree is looked
// for exactly where it was put.
String privateUnder(const String& root)
{
    return joinPath(joinPath(root, String("/Documents")), String(".Private"));
}

bool isFolder(const String& path)
{
    // stat follows symbolic links, so a link to a folder counts as one; a missing path or a plain
    // file of that name gives false.
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir creates just the last part of the path, so callers must make parents first. The result is
// ignored because the folder usually exists already from an earlier launch.
void makeFolder(const String& path)
{
    ::mkdir(path.c_str(), 0775);
}

} // namespace

String getBundleIdentifier()
{
    std::shared_ptr<const zo::vekit::Bundle> bundle = zo::vekit::Bundle::main();
    return bundle ? bundle->identifier() : String("");
}

DirectoryMap::DirectoryMap(const String& homePath, const String& containerPath)
    : FileDirectoryMap(homePath)
    , m_dataRoot(containerPath)
{
    // m_dataRoot starts as the container and is put back to the home folder when there is no
    // container or the move reports false. This has to be settled before the calls below, since
    // getPrivatePath and the getters built on it read m_dataRoot.
    if (containerPath.isEmpty() || !moveDataToGroupContainer(homePath, containerPath)) {
        m_dataRoot = homePath;
    }
    makeFolder(joinPath(homePath, String("Library/Caches")));
    // The private tree goes under the data root; with no container that is
    // the home folder, never the file-system root.
    makeFolder(joinPath(m_dataRoot, String("/Documents")));
    // The order runs from parent to child: the private folder, then Profiles and Media inside it,
    // then MyHistory inside Media. Swapping the last two would leave MyHistory uncreated on a
    // first launch.
    makeFolder(getPrivatePath());
    makeFolder(getProfilesPath());
    makeFolder(getMediaPath());
    makeFolder(getHistoryPath());
}

DirectoryMap::~DirectoryMap() = default;

String DirectoryMap::getSongDataPath() const
{
    return joinPath(joinPath(getHomePath(), String("Library/Caches")), String("SongData"));
}

String DirectoryMap::getTempUploadPath() const
{
    return joinPath(joinPath(getHomePath(), String("Library/Caches")), String("TempUpload.ogg"));
}

String DirectoryMap::getMixcloudProfilePicPath() const
{
    return joinPath(joinPath(getHomePath(), String("Library/Caches")), String("MixcloudProfilePic.png"));
}

String DirectoryMap::getSoundCloudProfilePicPath() const
{
    return joinPath(joinPath(getHomePath(), String("Library/Caches")), String("SoundCloudProfilePic.png"));
}

String DirectoryMap::getUploadStreamerPath() const
{
    return joinPath(joinPath(getHomePath(), String("Library/Caches")), String("uploadStreamer.txt"));
}

String DirectoryMap::getOutboxPath() const
{
    return joinPath(getHomePath(), String("Outbox"));
}

String DirectoryMap::getTempPath() const
{
    return joinPath(getHomePath(), String("/tmp"));
}

String DirectoryMap::getPrivatePath() const
{
    return privateUnder(m_dataRoot);
}

String DirectoryMap::getProfilesPath() const
{
    return joinPath(getPrivatePath(), String("Profiles"));
}

String DirectoryMap::getMediaPath() const
{
    return joinPath(getPrivatePath(), String("Media"));
}

String DirectoryMap::getHistoryPath() const
{
    return joinPath(getMediaPath(), String("MyHistory"));
}

String DirectoryMap::getPlaylistsPath() const
{
    return joinPath(getMediaPath(), String("MyPlaylists"));
}

String DirectoryMap::getMetaDataPath() const
{
    return joinPath(getMediaPath(), String("MyMetaData"));
}

String DirectoryMap::getCatalogPath() const
{
    return joinPath(getPrivatePath(), String("catalog.xml"));
}

String DirectoryMap::getSoundCloudCatalogPath() const
{
    return joinPath(getPrivatePath(), String("catalogSC.xml"));
}

String DirectoryMap::getDeletedPlaylistsPath() const
{
    return joinPath(getPrivatePath(), String("DeletedPlaylists.xml"));
}

String DirectoryMap::getEffectSnapshotFileName(int deck)
{
    const char* name = deck == 0 ? "Deck_A" : deck == 1 ? "Deck_B" : "Deck_NULL";
    return String("effectsnapshot_{$DECK$}.xml").replace(String("{$DECK$}"), String(name));
}

// The outcome depends on which side already has a private tree. With one only in the container, it
// is used as it stands. With one only in the home folder, the whole tree is renamed across. With
// neither, just the container's Documents folder is made and the constructor creates the rest.
// With both, the trees are merged, but only under kApplicationIdentifier.
bool DirectoryMap::moveDataToGroupContainer(const String& homePath, const String& containerPath)
{
    if (containerPath.isEmpty()) {
        return false;
    }
    const String homePrivate = privateUnder(homePath);
    const String containerPrivate = privateUnder(containerPath);
    const bool homeHas = isFolder(homePrivate);
    if (isFolder(containerPrivate)) {
        if (!homeHas) {
            return true;
        }
        // Under any other identifier both trees stay untouched, and the false result makes the
        // constructor keep using the home folder's tree.
        if (getBundleIdentifier() != kApplicationIdentifier) {
            return false;
        }
        if (!copyDirectoryRecursively(fs::path(homePrivate.toStdString()), fs::path(containerPrivate.toStdString()))) {
            return false;
        }
        boost::system::error_code error;
        fs::remove_all(fs::path(homePrivate.toStdString()), error);
        return true;
    }
    // The rename below needs the target's parent folder to exist, and a fresh container may not
    // have it yet.
    makeFolder(joinPath(containerPath, String("/Documents")));
    if (homeHas) {
        return zo::vekit::renameFile(homePrivate, containerPrivate);
    }
    return true;
}

bool DirectoryMap::copyDirectoryRecursively(const fs::path& source, const fs::path& destination)
{
    try {
        if (!fs::exists(source) || !fs::is_directory(source)) {
            std::cerr << "Source directory " << source.string() << " does not exist or is not a directory."
                      << std::endl;
            return false;
        }
        // An existing destination is the normal case when merging, so it is reported and the work
        // goes on. create_directory then returns false without throwing, which prints the second
        // message as well.
        if (fs::exists(destination)) {
            std::cerr << "Destination directory " << destination.string() << " already exists." << std::endl;
        }
        if (!fs::create_directory(destination)) {
            std::cerr << "Unable to create destination directory" << destination.string() << std::endl;
        }
    } catch (const fs::filesystem_error& e) {
        std::cerr << e.what() << std::endl;
        return false;
    }
    // The listing is taken first, since its files are moved away below.
    std::vector<fs::path> entries;
    // The error_code forms keep the listing from throwing outside the try block. A listing error
    // ends the loop and returns false before anything in this folder has been moved.
    boost::system::error_code error;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    if (error) {
        std::cerr << error.message() << std::endl;
        return false;
    }
    for (const fs::path& entry : entries) {
        // Just the last part of the entry's path is carried over, so Media/a.xml in the source's
        // Media folder becomes a.xml directly under this destination.
        const fs::path target = destination / entry.filename();
        try {
            if (fs::is_directory(entry)) {
                // Subfolders are merged by recursion rather than renamed, because a folder of the
                // same name may already hold files at the destination. A false result from any
                // depth stops the remaining entries at every level above.
                if (!copyDirectoryRecursively(entry, target)) {
                    return false;
                }
            } else {
                if (fs::exists(target)) {
                    fs::remove(target);
                }
                fs::rename(entry, target);
            }
        } catch (const fs::filesystem_error& e) {
            std::cerr << e.what() << std::endl;
        }
    }
    return true;
}

} // namespace zo::kesk
