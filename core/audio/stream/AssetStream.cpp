/*
 * Wraps a stdio file that is opened by path or taken over from a descriptor, and reads it by items
 * or byte offset. Both ways of opening close the previous file first, and the size is measured
 * once, at opening.
 */
#include "core/audio/stream/AssetStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include "vekit/base/Bundle.h"
#include "vekit/base/RegularFile.h"

namespace zo::kesk {

AssetStream::~AssetStream()
{
    Close();
}

bool AssetStream::Open(const zo::vekit::String& path)
{
    Close();
    const zo::vekit::String resource = zo::vekit::bundleResourcePath(path);
    if (!resource.isEmpty()) {
        m_file = zo::vekit::openRegularStdioFile(resource.toStdString(), "rb");
    }
    if (!m_file) {
        m_file = zo::vekit::openRegularStdioFile(path.toStdString(), "rb");
    }
    if (!m_file) {
        return false;
    }
    struct stat info { };
    // A failed fstat leaves the file open and readable with a size of 0.
    m_size = ::fstat(::fileno(m_file), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    return true;
}

bool AssetStream::OpenDescriptor(int descriptor)
{
    Close();
    m_file = descriptor >= 0 ? ::fdopen(descriptor, "rb") : nullptr;
    if (!m_file) {
        // When fdopen fails, no FILE owns the descriptor, so it is closed here; otherwise fclose
        // does it.
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return false;
    }
    struct stat info { };
    m_size = ::fstat(descriptor, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    // A descriptor can arrive with its offset already moved.
    return Seek(0);
}

void AssetStream::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_size = 0;
}

uint32_t AssetStream::Read(void* dst, uint32_t size, uint32_t count)
{
    if (!m_file) {
        return 0;
    }
    return static_cast<uint32_t>(std::fread(dst, size, count, m_file));
}

bool AssetStream::Seek(int64_t offset)
{
    return m_file && ::fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

} // namespace zo::kesk
