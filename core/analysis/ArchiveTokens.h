#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <istream>
#include <string>

#include "core/analysis/ArchiveError.h"

namespace daz::dsp {

// The analysis archives' text as a sequence of white-space separated
// tokens, read strictly: every fault (a cut-off file, an overlong or
// malformed token, a non-finite number) throws error::ArchiveError.
class ArchiveTokens {
public:
    static constexpr uint64_t kNewestLibraryVersion = 15;

    explicit ArchiveTokens(std::istream& in);

    std::string next();
    uint64_t unsignedValue();
    template <typename T> T realValue()
    {
        const std::string token = next();
        const char* begin = token.data();
        if (*begin == '+')
            ++begin;
        T value = 0;
        const auto [end, ec] = std::from_chars(begin, token.data() + token.size(), value);
        // Callers sort and compute with these: a value that is not finite is no value.
        if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
            throw error::ArchiveError();
        return value;
    }
    // The header: the signature's length, one separator, the signature, then
    // the archive library version (at most kNewestLibraryVersion), returned.
    uint64_t header();
    // Bytes not read yet: bounds element counts before anything is allocated.
    uint64_t remainingBytes();
    // A class header: tracking level (always 0 here) and class version, returned.
    uint64_t classHeader();

private:
    std::istream& m_in;
    uint64_t m_size = 0;
};

} // namespace daz::dsp
