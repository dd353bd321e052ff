/*
 * Inflates gzip data from a stream straight into the caller's buffer, a bounded piece per call.
 * read() loops over refill() and zlib's inflate until some output appears, the input ends between
 * members, or a check throws. The zlib state and its input block live on between calls, so one
 * compressed block may feed several reads.
 */
#include "vekit/base/GZipReader.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace zo::kesk {

namespace {

constexpr std::size_t kCompressedBlockSize = 64 * 1024;

[[noreturn]] void failUnpacking(const char* cause)
{
    throw std::runtime_error(std::string("GZip zip_impl: ") + cause);
}

} // namespace

struct GZipReader::Inflater {
    Inflater()
    {
        // 15 is the largest window (32 KB); the added 16 makes zlib accept only a gzip wrapper and
        // check its CRC and length trailer itself.
        if (inflateInit2(&stream, 15 + 16) != Z_OK) {
            failUnpacking("out of memory");
        }
    }
    ~Inflater() { inflateEnd(&stream); }
    z_stream stream {};
    unsigned char input[kCompressedBlockSize];
};

GZipReader::GZipReader(std::istream& in, std::optional<uint64_t> maxOutputBytes)
    : m_in(in)
    , m_maxOutputBytes(maxOutputBytes)
    , m_inflater(std::make_unique<Inflater>())
{
}

GZipReader::~GZipReader() = default;

bool GZipReader::refill()
{
    z_stream& stream = m_inflater->stream;
    unsigned char* input = m_inflater->input;
    // next_in points into the block, so unread bytes must be used up before the block is
    // overwritten.
    if (stream.avail_in != 0 || m_atEnd) {
        return stream.avail_in != 0;
    }
    m_in.read(reinterpret_cast<char*>(input), static_cast<std::streamsize>(kCompressedBlockSize));
    // A short last block sets eofbit and failbit too, so only badbit marks a read error.
    if (m_in.bad()) {
        failUnpacking("could not read source file");
    }
    stream.next_in = input;
    stream.avail_in = static_cast<uInt>(m_in.gcount());
    m_atEnd = stream.avail_in == 0;
    m_anyInput = m_anyInput || !m_atEnd;
    return !m_atEnd;
}

std::size_t GZipReader::read(char* out, std::size_t capacity)
{
    z_stream& stream = m_inflater->stream;
    while (!m_finished && capacity > 0) {
        refill();
        if (!m_inMember) {
            if (stream.avail_in == 0) {
                m_finished = true; // the input ended between members
                break;
            }
            // Another member may follow; anything else is not gzip data.
            if (stream.next_in[0] != 0x1f || (stream.avail_in > 1 && stream.next_in[1] != 0x8b)) {
                failUnpacking("data after the end of the gzip stream");
            }
            // The reset leaves next_in and avail_in alone, as the new member may start in the
            // middle of a block.
            inflateReset(&stream);
            m_inMember = true;
        }
        // m_inMember starts true, so an empty input arrives here instead of passing as a stream
        // with no members.
        if (!m_anyInput) {
            failUnpacking("not a gzip file");
        }
        stream.next_out = reinterpret_cast<unsigned char*>(out);
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity, 1u << 30));
        const uInt offered = stream.avail_out;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t got = offered - stream.avail_out;
        m_produced += got;
        // Counted before returning: with a maximum of 100 and 60 bytes produced, a further 50 make
        // 110 and throw.
        if (m_maxOutputBytes && m_produced > *m_maxOutputBytes) {
            failUnpacking("unpacked data larger than allowed");
        }
        if (result == Z_STREAM_END) {
            m_inMember = false;
        } else if (result == Z_BUF_ERROR && m_atEnd) {
            failUnpacking("truncated"); // no progress and no more input: the member is cut short
        } else if (result == Z_DATA_ERROR) {
            const char* message = stream.msg != nullptr ? stream.msg : "";
            if (std::strcmp(message, "incorrect header check") == 0
                || std::strcmp(message, "unknown compression method") == 0) {
                failUnpacking("not a gzip file");
            }
            if (std::strcmp(message, "incorrect data check") == 0
                || std::strcmp(message, "incorrect length check") == 0) {
                failUnpacking("CRC or length mismatch");
            }
            failUnpacking("corrupt compressed data");
        } else if (result == Z_MEM_ERROR) {
            failUnpacking("out of memory");
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            failUnpacking("corrupt compressed data");
        }
        // A header or trailer can be consumed without output; returning 0 then would look like the
        // end of the stream, so the loop goes on.
        if (got > 0) {
            return got;
        }
    }
    return 0;
}

} // namespace zo::kesk
