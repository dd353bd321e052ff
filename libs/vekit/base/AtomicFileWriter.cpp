#include "vekit/base/AtomicFileWriter.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vekit/base/AtomicWriteGate.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/RegularFile.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::vekit {

namespace {

// The process umask, read without setting it (umask() would change it for
// every thread for a moment); 022 where the kernel does not report it.
mode_t processUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
        }
    }
    return 022;
}

const std::string kTemporaryMark = ".partial-";

// Whether the regular file at path holds exactly text (compared piece by
// piece, never read whole).
bool fileHoldsText(const String& path, const std::string& text)
{
    // A pipe, socket or device there is refused unopened: the write then
    // replaces it, and never waits on it.
    const int fd = openRegularFile(path.toStdString(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat info { };
    bool same
        = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) == text.size();
    char piece[1 << 14];
    for (std::size_t done = 0; same && done < text.size();) {
        const ssize_t got = ::read(fd, piece, std::min(sizeof piece, text.size() - done));
        if (got <= 0) {
            same = false;
            break;
        }
        same = std::memcmp(piece, text.data() + done, static_cast<std::size_t>(got)) == 0;
        done += static_cast<std::size_t>(got);
    }
    // A file that grew after the size was taken is not the same either.
    same = same && ::read(fd, piece, 1) == 0;
    ::close(fd);
    return same;
}

} // namespace

bool isAtomicWriteTemporary(const std::string& name, const std::string& fileName)
{
    const std::string prefix = fileName + kTemporaryMark;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

int removeAtomicWriteLeftovers(const String& folder, const std::function<bool(const std::string& fileName)>& ownsFile)
{
    SimplePtrArray<String*> names;
    listFiles(folder, names);
    int removed = 0;
    for (const String* entry : names) {
        const std::string name = entry->toStdString();
        const std::string::size_type mark = name.rfind(kTemporaryMark);
        if (mark == std::string::npos || mark == 0) {
            continue;
        }
        const std::string fileName = name.substr(0, mark);
        if (!isAtomicWriteTemporary(name, fileName) || !ownsFile(fileName)) {
            continue;
        }
        const std::string path = joinPath(folder, *entry).toStdString();
        struct stat info { };
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

bool writeFileAtomically(const String& path, const std::function<bool(std::FILE*)>& write)
{
    return writeFileAtomically(path, write, 0666 & ~processUmask());
}

bool writeFileAtomically(const String& path, const std::function<bool(std::FILE*)>& write, unsigned createMode)
{
    if (path.isEmpty()) {
        return false;
    }
    AtomicWriteGate::pass();
    std::string temporary = path.toStdString() + kTemporaryMark + "XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp makes it 0600; the caller chooses the final mode (by default
    // the one a file written in place would have, under the process umask).
    if (::fchmod(fd, static_cast<mode_t>(createMode & 0777)) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool written = false;
    FILE* file = ::fdopen(fd, "w");
    if (file != nullptr) {
        written = write(file);
        written = std::fflush(file) == 0 && written && !std::ferror(file);
        written = ::fsync(fd) == 0 && written;
        written = std::fclose(file) == 0 && written;
    } else {
        ::close(fd);
    }
    written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
    }
    return written;
}

bool writeTextFileAtomically(const String& path, const std::string& text)
{
    if (fileHoldsText(path, text)) {
        return true;
    }
    return writeFileAtomically(
        path, [&text](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); });
}

} // namespace zo::vekit
