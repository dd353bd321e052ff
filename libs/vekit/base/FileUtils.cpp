/*
 * Path helpers here only edit text, while the file helpers call the C library and turn its
 * failures into return values. copyFile and writeFile open their files through
 * openRegularStdioFile, and when the result is not worth keeping they close the file and then
 * delete it with removeRegularFile.
 */
#include "vekit/base/FileUtils.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "vekit/base/RegularFile.h"

namespace zo::vekit {

namespace {

constexpr std::size_t kCopyChunk = 262144;
constexpr long kWriteChunk = 4096;

// Removes path only when it is a regular file, so a failed write to a device
// or a folder never deletes it.
void removeRegularFile(const String& path)
{
    struct stat info { };
    // lstat judges a symbolic link as itself, so a link is left in place too.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::unlink(path.c_str());
    }
}

// Closes the file on each early return; unique_ptr skips the deleter for a null file, so a failed
// open needs no extra care.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

} // namespace

String joinPath(const String& a, const String& b)
{
    std::string result = a.toStdString();
    if (result.empty() || result.back() != '/') {
        result += '/';
    }
    std::string tail = b.toStdString();
    // Drops one slash only: "/a/" and "/b" give "/a/b". An empty a yields a path from the root,
    // "/b".
    if (!tail.empty() && tail.front() == '/') {
        tail.erase(0, 1);
    }
    return String(result + tail);
}

String getFileExtension(const String& path)
{
    const std::string text = path.toStdString();
    const std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? String("") : String(text.substr(dot + 1));
}

String getFileExtensionLower(const String& path)
{
    std::string extension = getFileExtension(path).toStdString();
    for (char& c : extension) {
        // Changes ASCII letters only, whatever the locale, so bytes of UTF-8 characters pass
        // unchanged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return String(extension);
}

String getFileName(const String& path)
{
    const std::string text = path.toStdString();
    std::size_t separator = text.rfind('/');
    if (separator == std::string::npos) {
        separator = text.rfind('\\');
    }
    return separator == std::string::npos ? path : String(text.substr(separator + 1));
}

String removeFileExtension(const String& path)
{
    const std::string text = path.toStdString();
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return path;
    }
    const std::size_t slash = text.rfind('/');
    // Keeps hidden names whole: in "dir/.cfg" the slash is at 3 and the dot at 4, so nothing is
    // cut, while "dir/a.xml" has its dot at 5 and becomes "dir/a". A dot in a folder name is
    // ignored as well.
    if (slash != std::string::npos && dot <= slash + 1) {
        return path;
    }
    return String(text.substr(0, dot));
}

String replaceFileExtension(const String& path, const String& extension)
{
    return removeFileExtension(path) + "." + extension;
}

void listFiles(const String& folder, SimplePtrArray<String*>& names)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        unsigned type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out; ask for it.
            struct stat info { };
            if (::lstat(joinPath(folder, String(name)).c_str(), &info) != 0) {
                continue;
            }
            // Pipes and devices are labelled DT_DIR too, merely so that the test below leaves them
            // out.
            type = S_ISREG(info.st_mode) ? DT_REG
                : S_ISLNK(info.st_mode)  ? DT_LNK
                : S_ISSOCK(info.st_mode) ? DT_SOCK
                                         : DT_DIR;
        }
        // Bit 8 is set in DT_REG (8), DT_LNK (10) and DT_SOCK (12), but not in DT_DIR (4) or
        // DT_FIFO (1).
        if (type & 8) {
            names.add(new String(name));
        }
    }
    ::closedir(directory);
}

String makeSubdirectory(const String& parent, const String& name)
{
    String path = joinPath(parent, name);
    ::mkdir(path.c_str(), 0775);
    return path;
}

void removeFile(const String& path)
{
    ::unlink(path.c_str());
}

String sanitizeFileName(const String& name)
{
    return name.removeCharacters(String("\\/.*\"'"));
}

bool renameFile(const String& from, const String& to)
{
    // rename replaces an existing file at the new name and fails across file systems.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

long long getFileSize(const String& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<long long>(info.st_size);
}

bool copyFile(const String& source, const String& destination)
{
    bool complete = false;
    {
        // Returns before the clean-up below, so a destination that could not be opened is not
        // deleted.
        File out(openRegularStdioFile(destination.toStdString(), "wb"));
        if (!out) {
            return false;
        }
        File in(openRegularStdioFile(source.toStdString(), "rb"));
        const long long size = in ? getFileSize(source) : 0;
        // An empty source gets no buffer, which counts as failure in the next lines; a failed
        // allocation ends the same way instead of throwing.
        std::unique_ptr<char[]> buffer(size > 0 ? new (std::nothrow) char[kCopyChunk] : nullptr);
        long long copied = 0;
        bool failed = !in || !buffer;
        while (!failed && copied < size) {
            const std::size_t got = std::fread(buffer.get(), 1, kCopyChunk, in.get());
            // A source that shrank during the copy ends here with copied below size, so the copy
            // is not complete.
            if (got == 0) {
                break;
            }
            if (std::fwrite(buffer.get(), 1, got, out.get()) != got) {
                failed = true;
            }
            copied += static_cast<long long>(got);
        }
        complete = !failed && size > 0 && copied >= size;
        // Buffered bytes may fail to reach the disk only at the flush or the close, so both can
        // still turn the result to false.
        if (std::fflush(out.get()) != 0 || std::ferror(out.get())) {
            complete = false;
        }
        // release gives up ownership first; otherwise the deleter would close the file a second
        // time.
        if (std::fclose(out.release()) != 0) {
            complete = false;
        }
    }
    if (!complete) {
        removeRegularFile(destination);
    }
    return complete;
}

bool fileExists(const String& path)
{
    // Opened without waiting: a named pipe there exists too, but its open
    // would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

long writeFile(const String& path, const char* bytes, long length)
{
    File out(openRegularStdioFile(path.toStdString(), "wb"));
    if (!out) {
        return 0;
    }
    // Unbuffered, so the count below is what reached the file.
    std::setvbuf(out.get(), nullptr, _IONBF, 0);
    long written = 0;
    while (bytes != nullptr && written < length) {
        // 10000 bytes go out as 4096, 4096 and 1808.
        const long chunk = length - written < kWriteChunk ? length - written : kWriteChunk;
        const std::size_t done = std::fwrite(bytes + written, 1, static_cast<std::size_t>(chunk), out.get());
        written += static_cast<long>(done);
        // A short write stops the loop but keeps the partial file, so callers must compare the
        // answer with length.
        if (done != static_cast<std::size_t>(chunk)) {
            break;
        }
    }
    out.reset();
    if (written <= 0) {
        removeRegularFile(path);
        return 0;
    }
    return written;
}

} // namespace zo::vekit
