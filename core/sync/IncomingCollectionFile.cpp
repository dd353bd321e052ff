/*
 * Streams a fetched, gzip-compressed collection file into a WKXRead and deletes the compressed
 * copy when asked to or on destruction. The size of that copy sets one budget, which limits both
 * the memory the reader may charge and, together with m_maxUnpackedBytes, the text GZipReader may
 * unpack.
 */
#include "core/sync/IncomingCollectionFile.h"

#include <algorithm>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include "core/sync/WKXRead.h"
#include "vekit/base/GZipReader.h"
#include "vekit/base/LoggableText.h"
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

bool IncomingCollectionFile::read(WKXRead& reader)
{
    boost::system::error_code error;
    const uint64_t compressedBytes = boost::filesystem::file_size(m_compressedPath, error);
    boost::filesystem::ifstream in(m_compressedPath, std::ios::in | std::ios::binary);
    // Both results are checked before the size is used, because file_size returns the largest
    // uintmax_t value on failure.
    if (error || !in.is_open()) {
        zo::logger::Logger::instance().logf("failed to unzip collection %s: cannot be opened\n",
            zo::vekit::loggableText(m_compressedPath.c_str()).c_str());
        return false;
    }
    // A 200-byte copy gets the 1 MiB floor, a 10,000-byte copy 10,240,000 bytes. From 512 KiB
    // upwards the default unpacked limit of 512 MiB is the smaller bound below.
    const uint64_t budget = std::max(kMinBudgetBytes, compressedBytes * kBytesPerCompressedByte);
    reader.setMemoryBudget(budget);
    GZipReader unpacked(in, std::min(m_maxUnpackedBytes, budget));
    return reader.parse(
        m_compressedPath, [&unpacked](char* buffer, std::size_t capacity) { return unpacked.read(buffer, capacity); });
}

void IncomingCollectionFile::removeFiles()
{
    boost::system::error_code ignored;
    boost::filesystem::remove(m_compressedPath, ignored);
}

} // namespace zo::kesk
