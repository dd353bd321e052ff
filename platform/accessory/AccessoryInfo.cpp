/*
 * Finds the side file that belongs to a socket and parses its key=value lines into the fields.
 * readFor() derives the path with sideFilePath(), opens it without following a link, checks the
 * opened file's type and owner, reads it into memory and then splits it into lines. Success means
 * that the file could be read, not that it held any particular key, so callers must check the
 * fields they need.
 */
#include "platform/accessory/AccessoryInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::platform::accessory {

namespace {
// Far more than four short lines need.
constexpr size_t kMaxSideFileBytes = 16 * 1024;
} // namespace

std::string AccessoryInfo::sideFilePath(const std::string& socketPath)
{
    size_t slash = socketPath.rfind('/');
    size_t dot = socketPath.rfind('.');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts as the start of an ending only inside the file name and not as its first
    // character. "/a/pad.sock" gives "/a/pad.info", "/a.d/pad" gives "/a.d/pad.info" and
    // "/a/.sock" gives "/a/.sock.info".
    std::string stem = (dot == std::string::npos || dot <= nameStart) ? socketPath : socketPath.substr(0, dot);
    return stem + ".info";
}

bool AccessoryInfo::readFor(const std::string& socketPath, AccessoryInfo& out)
{
    // Cleared before anything can fail, so values from an earlier call never survive into a false
    // result.
    out = AccessoryInfo {};
    std::string path = sideFilePath(socketPath);
    // Non-blocking: a FIFO planted under the side file's name would hold the
    // caller until someone writes to it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info { };
    // The checks use the open descriptor and not the path, so the file examined is the one read
    // even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        zo::logger::Logger::instance().logf("Accessory side file is not a regular file of this user: %s\n",
            zo::vekit::loggableText(path.c_str()).c_str());
        return false;
    }
    std::string text;
    char buffer[1024];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0 && text.size() < kMaxSideFileBytes)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    // A read error rejects the file rather than parsing the part that had arrived.
    if (n < 0)
        return false;
    if (text.size() > kMaxSideFileBytes) {
        zo::logger::Logger::instance().logf(
            "Accessory side file too large: %s\n", zo::vekit::loggableText(path.c_str()).c_str());
        return false;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line counts without a newline too; start then moves past the end of the text
        // and the loop finishes.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The split is at the first equals sign, so "name=A=B" gives the value "A=B". Spaces are
        // kept: "name = A" has the key "name " and matches nothing.
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        // When a key is repeated, its last line wins.
        if (key == "manufacturer")
            out.manufacturer = value;
        else if (key == "name")
            out.name = value;
        else if (key == "protocol")
            out.protocolString = value;
        else if (key == "firmwareRevision")
            out.firmwareRevision = value;
        else if (key == "serialNumber")
            out.serialNumber = value;
    }
    return true;
}

} // namespace zo::platform::accessory
