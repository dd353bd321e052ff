#include "vekit/base/GZip.h"

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <stdexcept>

namespace zo::kesk {

namespace io = boost::iostreams;

namespace {

constexpr std::streamsize kBufferSize = 4096;

template <typename Filter>
void zip_impl(const boost::filesystem::path& source, const boost::filesystem::path& target, const Filter& filter)
{
    boost::filesystem::ifstream in(source, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        throw std::runtime_error("GZip zip_impl: could not open source file");
    }
    boost::filesystem::ofstream out(target, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        throw std::runtime_error("GZip zip_impl: could not open target file");
    }
    try {
        io::filtering_istream chain;
        chain.push(filter, kBufferSize);
        chain.push(in, kBufferSize);
        // Errors of the filter surface as exceptions, not as a quiet end.
        chain.exceptions(std::ios::badbit);
        char buffer[kBufferSize];
        while (chain) {
            chain.read(buffer, kBufferSize);
            const std::streamsize got = chain.gcount();
            if (got > 0 && !out.write(buffer, got)) {
                throw std::runtime_error("GZip zip_impl: could not write target file");
            }
        }
        if (in.bad()) {
            throw std::runtime_error("GZip zip_impl: could not read source file");
        }
        chain.reset();
        out.close();
        if (out.fail()) {
            throw std::runtime_error("GZip zip_impl: could not write target file");
        }
    } catch (...) {
        out.close();
        boost::system::error_code error;
        boost::filesystem::remove(target, error);
        throw;
    }
}

} // namespace

void GZip::zip(const boost::filesystem::path& source, const boost::filesystem::path& target)
{
    const io::gzip_params params(
        io::zlib::default_compression, io::zlib::deflated, 15, 8, io::zlib::default_strategy, "", "", 0);
    zip_impl(source, target, io::gzip_compressor(params, kBufferSize));
}

void GZip::unzip(const boost::filesystem::path& source, const boost::filesystem::path& target)
{
    zip_impl(source, target, io::gzip_decompressor(15, kBufferSize));
}

} // namespace zo::kesk
