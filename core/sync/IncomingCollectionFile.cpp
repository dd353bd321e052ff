#include "core/sync/IncomingCollectionFile.h"

#include <boost/filesystem.hpp>

#include "vekit/base/GZip.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

IncomingCollectionFile::IncomingCollectionFile(
    std::string compressedPath, std::chrono::system_clock::time_point timestamp, uint64_t maxUnpackedBytes)
    : m_compressedPath(std::move(compressedPath))
    , m_timestamp(timestamp)
    , m_maxUnpackedBytes(maxUnpackedBytes)
{
}

IncomingCollectionFile::~IncomingCollectionFile()
{
    removeFiles();
}

bool IncomingCollectionFile::unzip()
{
    if (m_unpackedPath) {
        return true;
    }
    try {
        const boost::filesystem::path target = boost::filesystem::path(m_compressedPath).parent_path() / "incoming.wkx";
        if (boost::filesystem::exists(boost::filesystem::symlink_status(target))) {
            boost::filesystem::remove(target);
        }
        GZip::unzip(m_compressedPath, target, m_maxUnpackedBytes);
        m_unpackedPath = target.string();
        return true;
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("failed to unzip collection %s", error.what());
        return false;
    }
}

std::string IncomingCollectionFile::parsePath() const
{
    return m_unpackedPath ? *m_unpackedPath : m_compressedPath;
}

void IncomingCollectionFile::removeFiles()
{
    boost::system::error_code ignored;
    boost::filesystem::remove(m_compressedPath, ignored);
    if (m_unpackedPath) {
        boost::filesystem::remove(*m_unpackedPath, ignored);
    }
}

} // namespace zo::kesk
