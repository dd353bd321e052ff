#include "core/library/files/FileDigestReader.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/library/files/ReadOnlyFile.h"

namespace zo::kesk {

namespace {

// Large enough that a song takes few calls, small enough for a quick stop.
constexpr std::size_t kDigestBlockBytes = 1024 * 1024;

struct WholeDigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

int64_t readFileModified(const std::string& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

FileDigest readFileDigest(const std::string& path, const std::function<bool()>& keepGoing)
{
    const ReadOnlyFile file(path);
    struct stat info { };
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        return {};
    }
    const std::unique_ptr<EVP_MD_CTX, WholeDigestFree> digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
        return {};
    }
    std::vector<unsigned char> block(kDigestBlockBytes);
    for (;;) {
        if (keepGoing && !keepGoing()) {
            return {};
        }
        const ssize_t got = ::read(file.fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {};
        }
        if (got == 0) {
            break;
        }
        if (EVP_DigestUpdate(digest.get(), block.data(), static_cast<std::size_t>(got)) != 1) {
            return {};
        }
    }
    FileDigest result;
    unsigned int length = 0;
    std::array<unsigned char, EVP_MAX_MD_SIZE> value {};
    if (EVP_DigestFinal_ex(digest.get(), value.data(), &length) != 1 || length != result.bytes.size()) {
        return {};
    }
    std::copy(value.begin(), value.begin() + length, result.bytes.begin());
    return result;
}

} // namespace zo::kesk
