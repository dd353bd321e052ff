#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/sync/CollectionFileStore.h"

namespace zo::kesk {

// A fetched cloud collection file: its compressed local copy and, once
// unpacked, the plain copy beside it. Both are deleted with the object.
class IncomingCollectionFile : public IncomingCollection {
public:
    // Unpacked collections larger than this are refused.
    static constexpr uint64_t kMaxUnpackedBytes = 512ull * 1024 * 1024;

    IncomingCollectionFile(std::string compressedPath, std::chrono::system_clock::time_point timestamp,
        uint64_t maxUnpackedBytes = kMaxUnpackedBytes);
    ~IncomingCollectionFile() override;

    bool unzip() override;
    std::string parsePath() const override;
    std::chrono::system_clock::time_point timestamp() const override { return m_timestamp; }
    void removeFiles() override;

private:
    std::string m_compressedPath;
    std::optional<std::string> m_unpackedPath;
    std::chrono::system_clock::time_point m_timestamp;
    uint64_t m_maxUnpackedBytes;
};

} // namespace zo::kesk
