#pragma once

#include <boost/filesystem/path.hpp>

namespace zo::kesk {

// Whole-file gzip (RFC 1952) on the caller's thread. Both calls throw
// std::runtime_error "GZip zip_impl: could not open source file" or "... could
// not open target file" before any data moves, and pass every read, write and
// format error on as an exception; a target left half written is removed.
class GZip {
public:
    // Writes the gzip compression of source to target (default level, no
    // file name, no comment, modification time 0).
    static void zip(const boost::filesystem::path& source, const boost::filesystem::path& target);
    // Writes the decompression of the gzip file source to target.
    static void unzip(const boost::filesystem::path& source, const boost::filesystem::path& target);
};

} // namespace zo::kesk
