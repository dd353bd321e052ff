/*
 * Reads and writes a file of fixed-size records through one stdio handle, counting position and
 * length in records. Both opens refuse while a handle is held and only the destructor closes it,
 * so reading back a written file takes a new object. The length is measured when opening for
 * reading and otherwise grows with successful writes.
 */
#include "core/audio/plot/PlotFile.h"

#include <algorithm>
#include <cstring>

#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RegularFile.h"

namespace zo::kesk {

PlotFile::~PlotFile()
{
    if (!m_file) {
        return;
    }
    std::fclose(m_file);
    // m_length counts only writes that succeeded, so a created file whose writes all failed is
    // removed too.
    if (m_created && m_length == 0) {
        zo::logger::Logger::instance().logf("Removing empty plot file %s\n", m_path.c_str());
        zo::vekit::removeFile(m_path);
    }
}

bool PlotFile::openForWrite(const zo::vekit::String& path)
{
    if (m_file || !(m_file = zo::vekit::openRegularStdioFile(path.toStdString(), "w+b"))) {
        return false;
    }
    m_path = path;
    m_created = true;
    m_position = 0;
    return true;
}

bool PlotFile::openForRead(const zo::vekit::String& path)
{
    if (m_file || !(m_file = zo::vekit::openRegularStdioFile(path.toStdString(), "rb"))) {
        return false;
    }
    m_path = path;
    ::fseeko(m_file, 0, SEEK_END);
    m_length = static_cast<int64_t>(::ftello(m_file)) / m_recordSize;
    std::rewind(m_file);
    m_position = 0;
    return true;
}

void PlotFile::seek(int64_t index)
{
    if (m_file) {
        ::fseeko(m_file, static_cast<off_t>(index * m_recordSize), SEEK_SET);
        m_position = index;
    }
}

bool PlotFile::write(const void* data, int64_t n)
{
    // Flushed at once: a full disk shows here, not in a close nobody checks.
    if (!m_file || n <= 0 || std::fwrite(data, static_cast<size_t>(n * m_recordSize), 1, m_file) != 1
        || std::fflush(m_file) != 0) {
        return false;
    }
    m_position += n;
    m_length = std::max(m_length, m_position);
    return true;
}

void PlotFile::read(void* dst, int64_t n)
{
    const size_t wanted = static_cast<size_t>(n * m_recordSize);
    const size_t got = m_file ? std::fread(dst, 1, wanted, m_file) : 0;
    std::memset(static_cast<uint8_t*>(dst) + got, 0, wanted - got);
    // Moves only over records that exist: at position 90 of 100, a read of 20 ends at 100,
    // although dst gets 20 records.
    m_position += std::min(n, std::max<int64_t>(m_length - m_position, 0));
}

} // namespace zo::kesk
