/*
 * Gives two ways to notice that a song file changed: a SHA-256 over its audio packets, paired with
 * a hash of its format description, and the file's status change time. The packet reader hands
 * each packet to a callback that feeds the running digest and polls keepGoing now and then. The
 * result is filled in only after the packets were read through, so a caller gets either a complete
 * digest or a default one.
 */
#include "core/library/files/FileDigestReader.h"

#include <array>
#include <memory>

#include <openssl/evp.h>
#include <sys/stat.h>

#include "core/library/files/ReadOnlyFile.h"
#include "core/media/AudioPackets.h"

namespace zo::kesk {

namespace {

// Often enough for a quick stop, seldom enough to cost nothing.
constexpr std::size_t kBytesBetweenStopChecks = 1024 * 1024;

struct WholeDigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The first eight bytes of the description's SHA-256; 0 stays for not known.
uint64_t formatHash(const std::string& description)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> value {};
    unsigned int length = 0;
    if (description.empty()
        || EVP_Digest(description.data(), description.size(), value.data(), &length, EVP_sha256(), nullptr) != 1
        || length < 8) {
        return 0;
    }
    uint64_t hash = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // The first digest byte ends up highest: bytes 01 02 03 and so on give 0x010203...
        hash = (hash << 8) | value[i];
    }
    // A true hash of 0 becomes 1, so that 0 can only mean not known.
    return hash != 0 ? hash : 1;
}

} // namespace

int64_t readFileModified(const std::string& path)
{
    // The file a link names: its change time is the one a retag moves.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    // The seconds are widened to 64 bits before the multiplication, which would overflow 32 bits
    // after two seconds.
    return static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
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
    std::size_t sinceCheck = 0;
    bool hashed = true;
    const bool read = readAudioPackets(file.fd, [&](const uint8_t* bytes, std::size_t size) {
        // Sizes add up across packets: with packets of 4096 bytes, keepGoing is asked at every
        // 256th. The packet at which it says stop is not hashed.
        sinceCheck += size;
        if (sinceCheck >= kBytesBetweenStopChecks) {
            sinceCheck = 0;
            if (keepGoing && !keepGoing()) {
                return false;
            }
        }
        hashed = EVP_DigestUpdate(digest.get(), bytes, size) == 1;
        return hashed;
    });
    // Asked once more here, since a file with less than 1 MiB of packets never reaches a check in
    // the callback, and a stop may come after the last one.
    if (!read || !hashed || (keepGoing && !keepGoing())) {
        return {};
    }
    FileDigest result;
    unsigned int length = 0;
    std::array<unsigned char, EVP_MAX_MD_SIZE> value {};
    // The length must match exactly, as the copy below fills result.bytes without a bound of its
    // own.
    if (EVP_DigestFinal_ex(digest.get(), value.data(), &length) != 1 || length != result.bytes.size()) {
        return {};
    }
    std::copy(value.begin(), value.begin() + length, result.bytes.begin());
    // An empty description leaves format at 0, while the audio digest is still returned.
    result.format = formatHash(readAudioFormat(file.fd));
    return result;
}

} // namespace zo::kesk
