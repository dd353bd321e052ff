/*
 * Builds a short key for a file from its size and a SHA-256 over its two ends, so the cost stays
 * the same however long the file is. One descriptor serves both the size query and the reads, so
 * they concern the same file even if the path is renamed meanwhile. The size is hashed first, then
 * the head, then the tail; changing that order changes every key. Any failure gives the default
 * key instead of a partial one.
 */
#include "core/library/files/FileContentKeyReader.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/library/files/ReadOnlyFile.h"

namespace zo::kesk {

namespace {

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Reads count bytes at offset, all of them or false.
bool readAt(int fd, uint64_t offset, std::vector<unsigned char>& bytes, uint64_t count)
{
    // A count of 0 skips the loop and succeeds, which is how the empty tail of a file of at most
    // 64 KiB passes.
    bytes.resize(count);
    for (uint64_t done = 0; done < count;) {
        // pread may return fewer bytes than asked, so the loop goes on from done. A result of 0,
        // as when the file shrank after fstat, counts as failure and keeps the loop from spinning.
        const ssize_t got = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
            return false;
        }
        done += static_cast<uint64_t>(got);
    }
    return true;
}

} // namespace

FileContentKey readFileContentKey(const std::string& path)
{
    const ReadOnlyFile file(path);
    const int fd = file.fd;
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        return {};
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    // The head, and the tail where it does not overlap the head.
    const uint64_t head = std::min(size, kContentKeyEndBytes);
    // A 100 KiB file has a head of 65536 bytes and a tail of 36864, read from offset 65536; only
    // above 128 KiB do middle bytes go unhashed.
    const uint64_t tail = std::min(size - head, kContentKeyEndBytes);
    std::vector<unsigned char> bytes;
    const std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
    std::array<unsigned char, 8> sizeBytes {};
    for (std::size_t i = 0; i < sizeBytes.size(); ++i) {
        // Lowest byte first by shifting, so the hashed bytes do not depend on the machine's byte
        // order.
        sizeBytes[i] = static_cast<unsigned char>(size >> (8 * i));
    }
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(digest.get(), sizeBytes.data(), sizeBytes.size()) != 1 || !readAt(fd, 0, bytes, head)
        || EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size()) != 1 || !readAt(fd, size - tail, bytes, tail)
        || EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size()) != 1) {
        return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> value {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.get(), value.data(), &length) != 1 || length < 8) {
        return {};
    }
    uint64_t hash = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        hash |= static_cast<uint64_t>(value[i]) << (8 * i);
    }
    return { size, hash };
}

} // namespace zo::kesk
