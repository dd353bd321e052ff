/*
 * Parses a text archive token by token from a seekable stream, throwing ArchiveError on each fault
 * it detects. The constructor measures the stream and rewinds it, next() cuts out one token, and
 * the number, header and class-header readers build on that. They share the stream's position, so
 * calls must follow the order in which the archive was written.
 */
#include "core/analysis/ArchiveTokens.h"

namespace daz::dsp {

namespace {

using error::ArchiveError;

constexpr char kSignature[] = "serialization::archive";
// Leaves out the terminating zero: the array has 23 bytes, the signature 22 characters.
constexpr size_t kSignatureLength = sizeof(kSignature) - 1;
// Longest token accepted: far above any number the writer produces.
constexpr size_t kMaxToken = 64;

bool isSeparator(int c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

ArchiveTokens::ArchiveTokens(std::istream& in)
    : m_in(in)
{
    m_in.seekg(0, std::ios::end);
    const std::streamoff size = m_in.tellg();
    m_in.seekg(0, std::ios::beg);
    if (size < 0 || !m_in)
        throw ArchiveError();
    m_size = static_cast<uint64_t>(size);
}

std::string ArchiveTokens::next()
{
    int c = m_in.get();
    while (c != EOF && isSeparator(c))
        c = m_in.get();
    std::string token;
    while (c != EOF && !isSeparator(c)) {
        // Tested before appending, so a token of 64 characters passes and a 65th throws.
        if (token.size() == kMaxToken)
            throw ArchiveError();
        token.push_back(static_cast<char>(c));
        c = m_in.get();
    }
    if (token.empty())
        throw ArchiveError(); // cut off
    // The separator goes back because header() itself consumes exactly one between the length and
    // the signature.
    if (c != EOF)
        m_in.unget();
    return token;
}

uint64_t ArchiveTokens::unsignedValue()
{
    const std::string token = next();
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars stops at the first non-digit, so "12x" leaves end short of the token; a minus
    // sign or a value beyond 64 bits sets ec.
    if (ec != std::errc() || end != token.data() + token.size())
        throw ArchiveError();
    return value;
}

uint64_t ArchiveTokens::header()
{
    if (unsignedValue() != kSignatureLength)
        throw ArchiveError();
    if (m_in.get() == EOF)
        throw ArchiveError();
    char text[kSignatureLength];
    if (!m_in.read(text, kSignatureLength) || std::string(text, kSignatureLength) != kSignature)
        throw ArchiveError();
    const uint64_t version = unsignedValue();
    if (version > kNewestLibraryVersion)
        throw ArchiveError();
    return version;
}

// Relies on the size measured at construction, so the stream must not change length while it is
// read.
uint64_t ArchiveTokens::remainingBytes()
{
    const std::streamoff at = m_in.tellg();
    if (at < 0)
        throw ArchiveError();
    return m_size - static_cast<uint64_t>(at);
}

uint64_t ArchiveTokens::classHeader()
{
    // Tracked objects are never written for these types; a tracking level
    // other than 0 means a foreign archive.
    if (unsignedValue() != 0)
        throw ArchiveError();
    return unsignedValue();
}

} // namespace daz::dsp
