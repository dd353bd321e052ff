#include "vekit/base/GZip.h"

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <ext/stdio_filebuf.h>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/GZipReader.h"

namespace zo::kesk {

namespace {

constexpr size_t kLargeBufferSize = 256 * 1024;

[[noreturn]] void fail(const char* cause)
{
    throw std::runtime_error(std::string("GZip zip_impl: ") + cause);
}

// True when both paths name one file (a link included): writing the target
// would destroy the source before it is read.
bool sameFile(const boost::filesystem::path& source, const boost::filesystem::path& target)
{
    struct stat a { };
    struct stat b { };
    return ::stat(source.c_str(), &a) == 0 && ::stat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

void write(std::ostream& out, const char* bytes, std::streamsize count)
{
    if (count > 0 && !out.write(bytes, count)) {
        fail("could not write target file");
    }
}

// Compression with zlib's own gzip wrapper (header with no name, no comment
// and modification time 0), streamed through large buffers: the collection
// files run to tens of megabytes.
void compress(std::istream& in, std::ostream& out)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        fail("out of memory");
    }
    struct End {
        z_stream& stream;
        ~End() { deflateEnd(&stream); }
    } end { stream };

    // Not zeroed: every byte is written before it is read, and clearing half
    // a megabyte each call costs more than packing a small file.
    const auto input = std::make_unique_for_overwrite<unsigned char[]>(kLargeBufferSize);
    const auto output = std::make_unique_for_overwrite<unsigned char[]>(kLargeBufferSize);
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        in.read(reinterpret_cast<char*>(input.get()), static_cast<std::streamsize>(kLargeBufferSize));
        if (in.bad()) {
            fail("could not read source file");
        }
        stream.next_in = input.get();
        stream.avail_in = static_cast<uInt>(in.gcount());
        flush = in.eof() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = output.get();
            stream.avail_out = static_cast<uInt>(kLargeBufferSize);
            if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                fail("could not write target file");
            }
            write(out, reinterpret_cast<const char*>(output.get()),
                static_cast<std::streamsize>(kLargeBufferSize - stream.avail_out));
        } while (stream.avail_out == 0);
    }
}

// Decompression of every gzip member of the source, each member's CRC and
// length trailer checked.
void decompress(std::istream& in, std::ostream& out, std::optional<uint64_t> maxOutputBytes)
{
    GZipReader reader(in, maxOutputBytes);
    const auto output = std::make_unique_for_overwrite<char[]>(kLargeBufferSize);
    for (;;) {
        const std::size_t got = reader.read(output.get(), kLargeBufferSize);
        if (got == 0) {
            return;
        }
        write(out, output.get(), static_cast<std::streamsize>(got));
    }
}

// Opens the source, refuses a target that is the source before anything is
// opened for writing and runs the transfer through the atomic writer: a
// failure leaves an existing target as it was.
template <typename Transfer>
void zip_impl(const boost::filesystem::path& source, const boost::filesystem::path& target, Transfer transfer)
{
    // A named pipe, socket or device would never end.
    boost::system::error_code error;
    if (!boost::filesystem::is_regular_file(source, error)) {
        fail(error ? "could not open source file" : "source is not a regular file");
    }
    boost::filesystem::ifstream in(source, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        fail("could not open source file");
    }
    if (sameFile(source, target)) {
        fail("target is the source file");
    }
    bool opened = false;
    std::exception_ptr failure;
    const bool written
        = zo::vekit::writeFileAtomically(zo::vekit::String(target.string().c_str()), [&](std::FILE* file) {
              opened = true;
              __gnu_cxx::stdio_filebuf<char> buffer(file, std::ios::out | std::ios::binary);
              std::ostream out(&buffer);
              try {
                  transfer(in, out);
                  out.flush();
                  return !out.fail();
              } catch (...) {
                  failure = std::current_exception();
                  return false;
              }
          });
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!opened) {
        fail("could not open target file");
    }
    if (!written) {
        fail("could not write target file");
    }
}

} // namespace

void GZip::zip(const boost::filesystem::path& source, const boost::filesystem::path& target)
{
    zip_impl(source, target, compress);
}

void GZip::unzip(const boost::filesystem::path& source, const boost::filesystem::path& target,
    std::optional<uint64_t> maxOutputBytes)
{
    zip_impl(
        source, target, [maxOutputBytes](std::istream& in, std::ostream& out) { decompress(in, out, maxOutputBytes); });
}

} // namespace zo::kesk
