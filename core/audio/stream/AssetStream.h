#pragma once

#include <cstdint>
#include <cstdio>

#include "vekit/base/String.h"

namespace zo::kesk {

// Byte reader under the WAV reader: opens a resource of the application
// bundle when one of that name exists there, and the path as given otherwise.
class AssetStream {
public:
    AssetStream() = default;
    virtual ~AssetStream();
    AssetStream(const AssetStream&) = delete;
    AssetStream& operator=(const AssetStream&) = delete;

    // Closes an open file, then tries the bundle, then the path; true when a
    // file is open.
    bool Open(const zo::vekit::String& path);
    // Closes an open file, then reads from the descriptor, which it owns from
    // then on (closed here, also when this fails), from byte 0.
    bool OpenDescriptor(int descriptor);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    // fread: the number of whole items read, 0 when no file is open.
    uint32_t Read(void* dst, uint32_t size, uint32_t count);
    // Byte offset from the start (64-bit, files up to the RIFF limit of 4 GiB).
    bool Seek(int64_t offset);
    // Size of the open file in bytes, 0 when none is open.
    int64_t Size() const { return m_size; }

private:
    FILE* m_file = nullptr;
    int64_t m_size = 0;
};

} // namespace zo::kesk
