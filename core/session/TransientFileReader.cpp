#include "core/session/TransientFileReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>

namespace daz::dsp {

namespace {

using error::ArchiveError;

constexpr char kSignature[] = "serialization::archive";
constexpr size_t kSignatureLength = sizeof(kSignature) - 1;
constexpr uint64_t kNewestLibraryVersion = 15;
// Longest token accepted: far above any number the writer produces.
constexpr size_t kMaxToken = 64;

bool isSeparator(int c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The archive as a sequence of white-space separated tokens.
class Tokens {
public:
    explicit Tokens(std::istream& in)
        : m_in(in)
    {
        m_in.seekg(0, std::ios::end);
        const std::streamoff size = m_in.tellg();
        m_in.seekg(0, std::ios::beg);
        if (size < 0 || !m_in)
            throw ArchiveError();
        m_size = static_cast<uint64_t>(size);
    }

    std::string next()
    {
        int c = m_in.get();
        while (c != EOF && isSeparator(c))
            c = m_in.get();
        std::string token;
        while (c != EOF && !isSeparator(c)) {
            if (token.size() == kMaxToken)
                throw ArchiveError();
            token.push_back(static_cast<char>(c));
            c = m_in.get();
        }
        if (token.empty())
            throw ArchiveError(); // cut off
        if (c != EOF)
            m_in.unget();
        return token;
    }

    uint64_t unsignedValue()
    {
        const std::string token = next();
        uint64_t value = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec != std::errc() || end != token.data() + token.size())
            throw ArchiveError();
        return value;
    }

    template <typename T> T realValue()
    {
        const std::string token = next();
        const char* begin = token.data();
        if (*begin == '+')
            ++begin;
        T value = 0;
        const auto [end, ec] = std::from_chars(begin, token.data() + token.size(), value);
        // Callers sort by position: a value that is not finite is no value.
        if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
            throw ArchiveError();
        return value;
    }

    // The header's signature: its length, one separator, then that many bytes.
    void signature()
    {
        if (unsignedValue() != kSignatureLength)
            throw ArchiveError();
        if (m_in.get() == EOF)
            throw ArchiveError();
        char text[kSignatureLength];
        if (!m_in.read(text, kSignatureLength) || std::string(text, kSignatureLength) != kSignature)
            throw ArchiveError();
    }

    uint64_t remainingBytes()
    {
        const std::streamoff at = m_in.tellg();
        if (at < 0)
            throw ArchiveError();
        return m_size - static_cast<uint64_t>(at);
    }

private:
    std::istream& m_in;
    uint64_t m_size = 0;
};

// Follows the archive's class bookkeeping: the class header of a type (its
// tracking level and class version) appears only where that type is first met.
class TransientArchive {
public:
    explicit TransientArchive(std::istream& in)
        : m_tokens(in)
    {
        m_tokens.signature();
        m_libraryVersion = m_tokens.unsignedValue();
        if (m_libraryVersion > kNewestLibraryVersion)
            throw ArchiveError();
    }

    std::vector<Transient> load()
    {
        const uint64_t wrapperVersion = classHeader();
        std::vector<Transient> result;
        if (wrapperVersion != 1) {
            list(&result);
            return result;
        }
        // Legacy layout: a list kept for old readers, then a flag and the real list.
        list(nullptr);
        const uint64_t flag = m_tokens.unsignedValue();
        if (flag > 1)
            throw ArchiveError();
        if (flag == 1)
            list(&result);
        return result;
    }

private:
    // Returns the class version. Tracked objects are never written for
    // these types; a tracking level other than 0 means a foreign archive.
    uint64_t classHeader()
    {
        if (m_tokens.unsignedValue() != 0)
            throw ArchiveError();
        return m_tokens.unsignedValue();
    }

    // Reads one list into out, or checks and drops it when out is null.
    void list(std::vector<Transient>* out)
    {
        if (!m_listClassKnown) {
            classHeader();
            m_listClassKnown = true;
        }
        const uint64_t count = m_tokens.unsignedValue();
        if (m_libraryVersion >= 4)
            m_tokens.unsignedValue(); // item version
        // Every element takes three tokens, each with a separator before it:
        // a count the rest of the file cannot hold is damage, not a reason
        // to allocate.
        if (count > m_tokens.remainingBytes() / 6)
            throw ArchiveError();
        if (count > 0 && !m_elementClassKnown) {
            classHeader();
            m_elementClassKnown = true;
        }
        if (out)
            out->resize(count);
        for (uint64_t i = 0; i < count; ++i) {
            Transient t;
            t.position = m_tokens.realValue<double>();
            t.strength = m_tokens.realValue<float>();
            t.lowRise = m_tokens.realValue<float>();
            if (out)
                (*out)[i] = t;
        }
    }

    Tokens m_tokens;
    uint64_t m_libraryVersion = 0;
    bool m_listClassKnown = false;
    bool m_elementClassKnown = false;
};

} // namespace

std::vector<Transient> loadTransients(const std::string& path)
{
    std::ifstream in(path, std::ios::in);
    if (!in)
        throw ArchiveError();
    TransientArchive archive(in);
    return archive.load();
}

} // namespace daz::dsp
