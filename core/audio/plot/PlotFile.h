#pragma once

#include <cstdint>
#include <cstdio>

#include "vekit/base/String.h"

namespace zo::kesk {

// A file of fixed-size records (1 byte each for plot files); positions and
// lengths count records. A file this object created and left empty is
// removed when it closes.
class PlotFile {
public:
    PlotFile() = default;
    virtual ~PlotFile();
    PlotFile(const PlotFile&) = delete;
    PlotFile& operator=(const PlotFile&) = delete;

    bool openForWrite(const zo::vekit::String& path);
    bool openForRead(const zo::vekit::String& path);
    void seek(int64_t index);
    // False when the records are not all in the file (a full disk).
    bool write(const void* data, int64_t n);
    // Reads n records; a short read is zero-filled.
    void read(void* dst, int64_t n);
    int64_t length() const { return m_length; }
    const zo::vekit::String& path() const { return m_path; }

private:
    zo::vekit::String m_path;
    bool m_created = false;
    int64_t m_length = 0;
    FILE* m_file = nullptr;
    int32_t m_recordSize = 1;
    int64_t m_position = 0;
};

} // namespace zo::kesk
