/*
 * Converts the transient list and the timbre model to one-line text archives and reads the timbre
 * model back. The text is built completely in memory before a file is opened, and a file is read
 * completely before it is parsed. Writer and reader share no description of the layout, so a
 * change to the order of tokens on one side has to be made on the other.
 */
#include "core/analysis/AnalysisArchives.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "core/analysis/ArchiveTokens.h"
#include "vekit/base/RegularFile.h"

namespace daz::dsp {

namespace {

using error::ArchiveError;

constexpr char kHeader[] = "22 serialization::archive 15";

// Builds the one-line body: tokens separated by single spaces.
class ArchiveText {
public:
    ArchiveText()
        : m_text(kHeader)
    {
    }

    // Puts the space before the value, so the header needs none after it and the line ends without
    // one.
    ArchiveText& operator<<(unsigned long value)
    {
        m_text += ' ';
        m_text += std::to_string(value);
        return *this;
    }

    void add(float value) { addReal(value, 9); }
    void add(double value) { addReal(value, 17); }

    // Writes the optional class header, then the element count, then the values, which is the
    // order readArray expects.
    template <size_t N> void addArray(const std::array<float, N>& values, bool withClassHeader)
    {
        if (withClassHeader)
            *this << 0 << 0;
        *this << N;
        for (float v : values)
            add(v);
    }

    std::string finish() { return m_text + '\n'; }

private:
    template <typename T> void addReal(T value, int digits)
    {
        // The longest result, a negative double with 17 decimals and a three-digit exponent, takes
        // 25 characters, so the conversion cannot run out of room.
        char buffer[64];
        const auto result
            = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, digits);
        m_text += ' ';
        m_text.append(buffer, result.ptr);
    }

    std::string m_text;
};

bool writeText(const std::string& text, const std::string& path)
{
    std::FILE* out = zo::vekit::openRegularStdioFile(path, "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The file is closed first, even after a short write. A failed close also gives false, since
    // buffered data may reach the disk only then.
    return std::fclose(out) == 0 && written;
}

template <size_t N> void readArray(ArchiveTokens& tokens, std::array<float, N>& values, bool withClassHeader)
{
    if (withClassHeader)
        tokens.classHeader();
    const uint64_t count = tokens.unsignedValue();
    // Checked before the loop, as a larger count would write past the end of the array.
    if (count > N)
        throw ArchiveError();
    for (uint64_t i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = tokens.realValue<float>();
}

} // namespace

std::string transientArchiveText(const std::vector<Transient>& transients)
{
    ArchiveText text;
    text << 0 << 0; // the wrapper's class header
    text << 0 << 0; // the list's class header
    text << transients.size() << 2; // count, item version
    // Written once, ahead of the first element, and left out for an empty list, whose body is just
    // 0 0 0 0 0 2.
    if (!transients.empty())
        text << 0 << 2; // the element's class header
    for (const Transient& t : transients) {
        text.add(t.position);
        text.add(t.strength);
        text.add(t.lowRise);
    }
    return text.finish();
}

std::string timbreArchiveText(const TimbreFeatures& features)
{
    ArchiveText text;
    text << 0 << 0; // the wrapper's class header
    text << 0 << 1; // the model's class header
    // Only the first two arrays carry a class header. The flags and the order must match the
    // readArray calls in loadTimbreFeatures.
    text.addArray(features.mean, true);
    text.addArray(features.covariance, true);
    text.addArray(features.inverse, false);
    text.addArray(features.deltaMean, false);
    text.addArray(features.deltaCovariance, false);
    text.addArray(features.deltaInverse, false);
    return text.finish();
}

bool writeTransientArchive(const std::vector<Transient>& transients, const std::string& path)
{
    return writeText(transientArchiveText(transients), path);
}

bool writeTimbreArchive(const TimbreFeatures& features, const std::string& path)
{
    return writeText(timbreArchiveText(features), path);
}

TimbreFeatures loadTimbreFeatures(const std::string& path)
{
    std::string bytes;
    if (!zo::vekit::readRegularFile(path, bytes))
        throw ArchiveError();
    std::istringstream in(bytes);
    ArchiveTokens tokens(in);
    tokens.header();
    tokens.classHeader(); // the wrapper: the model follows whatever its version
    tokens.classHeader();
    TimbreFeatures features;
    readArray(tokens, features.mean, true);
    readArray(tokens, features.covariance, true);
    readArray(tokens, features.inverse, false);
    readArray(tokens, features.deltaMean, false);
    readArray(tokens, features.deltaCovariance, false);
    readArray(tokens, features.deltaInverse, false);
    return features;
}

} // namespace daz::dsp
