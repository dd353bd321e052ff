/*
 * Copies a recording under a recognisable name into a folder only this user can enter, and returns
 * the path to give away. The folder is secured first, then an earlier copy is looked for, and only
 * then are bytes copied. Each failure falls back to the recording's own path. A regular file under
 * the copy's name counts as a finished copy, whatever it holds.
 */
#include "app/recording_handover/HandOverCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

void logFailure(const char* what, const std::string& path)
{
    zo::logger::Logger::instance().logf(
        "Open In: %s %s failed (%s); handing over the recording itself\n", what, path.c_str(), std::strerror(errno));
}

// The folder exists as a real folder of this user with mode 0700 afterwards.
bool makePrivateFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        logFailure("creating", folder);
        return false;
    }
    // Opened without following a link, so the owner check and fchmod below act on this very
    // folder, not on whatever the path names by then.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        logFailure("opening", folder);
        return false;
    }
    struct stat info { };
    // A folder that already existed may have a wider mode, so the mode is set here too.
    bool ok = fstat(fd, &info) == 0 && info.st_uid == geteuid() && fchmod(fd, 0700) == 0;
    if (!ok)
        logFailure("securing", folder);
    close(fd);
    return ok;
}

// True once read reports the end of the input. A write may take only part: of 65536 bytes with
// 40000 taken, the next write starts at buffer + 40000 with 25536 left.
bool copyContents(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t count = read(from, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t written = 0; written < count;) {
            ssize_t step = write(to, buffer + written, static_cast<size_t>(count - written));
            if (step < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            written += step;
        }
    }
}

} // namespace

std::string HandOverCopy::copyName(const std::string& recordingPath)
{
    // Without a "/" the search gives npos, and npos + 1 wraps to 0, which keeps the whole string.
    std::string name = recordingPath.substr(recordingPath.find_last_of('/') + 1);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/' || c == '\\')
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "Recording";
    return kNamePrefix + name;
}

std::string HandOverCopy::prepare(const std::string& recordingPath, const std::string& handOverFolder)
{
    if (!makePrivateFolder(handOverFolder))
        return recordingPath;
    const std::string copyPath = handOverFolder + "/" + copyName(recordingPath);

    // O_NONBLOCK keeps the open from waiting for a writer when a FIFO holds the name.
    int existing = open(copyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (existing >= 0) {
        struct stat info { };
        bool regular = fstat(existing, &info) == 0 && S_ISREG(info.st_mode);
        close(existing);
        if (regular)
            return copyPath; // an earlier hand-over of the same recording
        zo::logger::Logger::instance().logf(
            "Open In: %s is not a regular file; handing over the recording itself\n", copyPath.c_str());
        return recordingPath;
    }
    if (errno != ENOENT) {
        logFailure("opening", copyPath);
        return recordingPath;
    }

    int source = open(recordingPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        logFailure("reading", recordingPath);
        return recordingPath;
    }
    // O_EXCL makes this fail if the name was taken since the look above.
    int target = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0) {
        logFailure("creating", copyPath);
        close(source);
        return recordingPath;
    }
    bool copied = copyContents(source, target);
    // close comes first in the expression so that it runs after a failed copy too; an error it
    // reports also counts as a failed copy.
    copied = (close(target) == 0) && copied;
    close(source);
    if (!copied) {
        logFailure("copying to", copyPath);
        unlink(copyPath.c_str()); // no half copy for the next request to reuse
        return recordingPath;
    }
    return copyPath;
}

} // namespace zo::kesk
