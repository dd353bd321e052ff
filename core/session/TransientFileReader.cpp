#include "core/session/TransientFileReader.h"

#include <cstdint>
#include <sstream>
#include <string>

#include "core/analysis/ArchiveTokens.h"
#include "vekit/base/RegularFile.h"

namespace daz::dsp {

namespace {

using error::ArchiveError;

// Follows the archive's class bookkeeping: the class header of a type (its
// tracking level and class version) appears only where that type is first met.
class TransientArchive {
public:
    explicit TransientArchive(std::istream& in)
        : m_tokens(in)
    {
        m_libraryVersion = m_tokens.header();
    }

    std::vector<Transient> load()
    {
        const uint64_t wrapperVersion = m_tokens.classHeader();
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
    // Reads one list into out, or checks and drops it when out is null.
    void list(std::vector<Transient>* out)
    {
        if (!m_listClassKnown) {
            m_tokens.classHeader();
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
            m_tokens.classHeader();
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

    ArchiveTokens m_tokens;
    uint64_t m_libraryVersion = 0;
    bool m_listClassKnown = false;
    bool m_elementClassKnown = false;
};

} // namespace

std::vector<Transient> loadTransients(const std::string& path)
{
    std::string bytes;
    if (!zo::vekit::readRegularFile(path, bytes))
        throw ArchiveError();
    std::istringstream in(bytes);
    TransientArchive archive(in);
    return archive.load();
}

} // namespace daz::dsp
