#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>

namespace zo::kesk {

// Streaming gzip (RFC 1952) decompression of every member of in, block by
// block, so a reader can look at the data as it comes and stop early: a file
// from outside is never unpacked whole before it is judged. Errors throw
// std::runtime_error with GZip's texts ("GZip zip_impl: not a gzip file",
// "truncated", "CRC or length mismatch", "corrupt compressed data", "data
// after the end of the gzip stream", "could not read source file"); with a
// maximum, output beyond it throws "unpacked data larger than allowed"
// before that output is handed over.
class GZipReader {
public:
    GZipReader(std::istream& in, std::optional<uint64_t> maxOutputBytes);
    ~GZipReader();
    GZipReader(const GZipReader&) = delete;
    GZipReader& operator=(const GZipReader&) = delete;

    // Fills up to capacity bytes of out; 0 once the whole stream has been
    // read and checked.
    std::size_t read(char* out, std::size_t capacity);
    // The unpacked bytes handed over so far.
    uint64_t produced() const { return m_produced; }

private:
    struct Inflater;

    bool refill();

    std::istream& m_in;
    std::optional<uint64_t> m_maxOutputBytes;
    std::unique_ptr<Inflater> m_inflater;
    uint64_t m_produced = 0;
    bool m_anyInput = false;
    bool m_atEnd = false;
    bool m_inMember = true; // a member is started and not yet finished
    bool m_finished = false;
};

} // namespace zo::kesk
