#pragma once

#include <cstdint>
#include <optional>

#include <boost/filesystem/path.hpp>

namespace zo::kesk {

// Whole-file gzip (RFC 1952) on the caller's thread. Both calls throw
// std::runtime_error "GZip zip_impl: " followed by the cause: "could not open
// source file", "target is the source file" (the same file, also through a
// link) or "could not open target file" before any data moves; "could not
// read source file", "could not write target file"; for unzip also "not a
// gzip file", "truncated", "CRC or length mismatch", "corrupt compressed
// data" and "data after the end of the gzip stream". The data goes to a
// temporary file beside the target, renamed over it only on success: a
// failure leaves an existing target byte-identical and no partial file.
class GZip {
public:
    // Writes the gzip compression of source to target (default level, no
    // file name, no comment, modification time 0).
    static void zip(const boost::filesystem::path& source, const boost::filesystem::path& target);
    // Writes the decompression of the gzip file source (one member or
    // several, each with its trailer checked) to target. With a maximum,
    // output beyond it fails with "unpacked data larger than allowed" (for
    // files from outside, which could expand without bound).
    static void unzip(const boost::filesystem::path& source, const boost::filesystem::path& target,
        std::optional<uint64_t> maxOutputBytes = std::nullopt);
};

} // namespace zo::kesk
