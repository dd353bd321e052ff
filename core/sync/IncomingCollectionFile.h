#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/sync/CollectionFileStore.h"

namespace zo::kesk {

// A fetched cloud collection file: its compressed local copy, unpacked only
// as it is read (nothing unpacked reaches the disk). Anyone who can write to
// the sync folder can write this file, so reading it is bounded by its size:
// at most kBytesPerCompressedByte of unpacked text and of the reader's memory
// for each byte of the copy. The copy is deleted with the object.
class IncomingCollectionFile : public IncomingCollection {
public:
    // Unpacked collections larger than this are refused.
    static constexpr uint64_t kMaxUnpackedBytes = 512ull * 1024 * 1024;
    // gzip at its best packs about 1,030 bytes into one; a collection file's
    // records pack about 5 to 10 times.
    static constexpr uint64_t kBytesPerCompressedByte = 1024;
    // A tiny file may still hold a few records.
    static constexpr uint64_t kMinBudgetBytes = 1024 * 1024;

    IncomingCollectionFile(std::string compressedPath, std::chrono::system_clock::time_point timestamp,
        uint64_t maxUnpackedBytes = kMaxUnpackedBytes);
    ~IncomingCollectionFile() override;

    bool read(WKXRead& reader) override;
    std::chrono::system_clock::time_point timestamp() const override { return m_timestamp; }
    void removeFiles() override;

private:
    std::string m_compressedPath;
    std::chrono::system_clock::time_point m_timestamp;
    uint64_t m_maxUnpackedBytes;
};

} // namespace zo::kesk
