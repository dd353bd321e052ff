#include "vekit/base/XmlGuard.h"
#include "vekit/base/LoggableText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tinyxml.h>

#include "vekit/base/Logger.h"
#include "vekit/base/RegularFile.h"
#include "vekit/base/Utf8Sequence.h"

namespace zo::vekit {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsWithNoCase(std::string_view text, std::size_t pos, std::string_view prefix)
{
    if (text.size() - pos < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[pos + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The offset of the first byte that does not start a well-formed UTF-8
// sequence (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF), or npos.
std::size_t firstInvalidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i; // most of a file: no call per byte
            continue;
        }
        const std::size_t length = zo::vekit::utf8SequenceLength(text, i);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// Walks the markup of a text as XML does and as TinyXML would, counting
// element levels. Where the two readings could part, it refuses instead.
// An unterminated construct ends the walk: TinyXML reads no element after it.
class MarkupWalk {
public:
    explicit MarkupWalk(std::string_view text)
        : m_text(text)
    {
    }

    // True when the text may go to TinyXML; otherwise reason() says why.
    bool run()
    {
        while (m_pos < m_text.size()) {
            const std::size_t open = find("<", m_pos);
            if (!characterReferencesIn(m_pos, open == std::string_view::npos ? m_text.size() : open)) {
                return false;
            }
            if (open == std::string_view::npos) {
                return true;
            }
            m_pos = open;
            bool more = true;
            if (startsWith("<!--")) {
                more = skipPast("-->", 4);
            } else if (startsWith("<![CDATA[")) {
                more = skipPast("]]>", 9);
            } else if (startsWith("<!")) {
                return refuse(startsWithNoCase(m_text, m_pos + 2, "doctype")
                        ? "a DOCTYPE"
                        : "\"<!\" markup that is neither comment nor CDATA");
            } else if (startsWithNoCase(m_text, m_pos, "<?xml")) {
                more = declaration();
            } else if (startsWith("<?")) {
                more = processingInstruction();
            } else if (startsWith("</")) {
                more = endTag();
            } else if (startsElement()) {
                more = startTag();
            } else {
                return refuse("\"<\" that starts no markup");
            }
            if (!more) {
                return m_reason.empty();
            }
        }
        return true;
    }

    const std::string& reason() const { return m_reason; }
    // The bytes the walk looked at, its searches included.
    std::size_t scanned() const { return m_scanned; }

private:
    // The first needle in [from, to) (npos when none), counting the bytes
    // looked at: each search stops where the walk will go on, so the walk
    // stays linear in the text.
    std::size_t find(std::string_view needle, std::size_t from, std::size_t to = std::string_view::npos)
    {
        to = std::min(to, m_text.size());
        if (from >= to) {
            return std::string_view::npos;
        }
        const std::size_t at = m_text.substr(0, to).find(needle, from);
        m_scanned += (at == std::string_view::npos ? to : at + needle.size()) - from;
        return at;
    }

    bool startsWith(std::string_view prefix) const { return m_text.substr(m_pos, prefix.size()) == prefix; }

    // TinyXML starts an element at "<" and a letter, "_" or any non-ASCII byte.
    bool startsElement() const
    {
        if (m_pos + 1 >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_pos + 1];
        return isAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    }

    bool refuse(const char* what)
    {
        m_reason = std::string(what) + " at byte " + std::to_string(m_pos);
        return false;
    }

    // TinyXML reads a character reference ("&#" in text or in a quoted
    // value) up to the next ";" wherever that is, and skips all it passes
    // ("&#x</b>x;" hides an end tag). A reference that passes anything but
    // its own digits would give TinyXML other nodes than the guard counts.
    bool characterReferencesIn(std::size_t from, std::size_t to)
    {
        for (std::size_t i = find("&#", from, to); i != std::string_view::npos; i = find("&#", i + 2, to)) {
            if (!characterReference(i)) {
                return false;
            }
        }
        return true;
    }

    // Read up to its ";" or the first markup character, whichever comes
    // first; markup first means the reference reaches over it, unless no
    // ";" follows at all.
    bool characterReference(std::size_t at)
    {
        std::size_t i = at + 2;
        while (i < m_text.size() && m_text[i] != ';'
            && std::string_view("<>&\"'").find(m_text[i]) == std::string_view::npos) {
            ++i;
        }
        m_scanned += i + 1 - at;
        if (i >= m_text.size() || m_text[i] == ';') {
            return true;
        }
        if (m_lastSemicolon == kUnknown) {
            m_lastSemicolon = m_text.rfind(';');
            m_scanned += m_lastSemicolon == std::string_view::npos ? m_text.size() : m_text.size() - m_lastSemicolon;
        }
        if (m_lastSemicolon == std::string_view::npos || m_lastSemicolon < i) {
            return true; // TinyXML stops reading here: nothing after it counts
        }
        return refuseAt(at, "a character reference reaching over markup");
    }

    // Comments and CDATA end at the first terminator for both readers.
    bool skipPast(std::string_view terminator, std::size_t opening)
    {
        const std::size_t end = find(terminator, m_pos + opening);
        if (end == std::string_view::npos) {
            return false;
        }
        m_pos = end + terminator.size();
        return true;
    }

    // TinyXML reads any "<?xml..." as a declaration: version, encoding and
    // standalone values quoted, other words up to white space, all up to the
    // first ">" outside those quotes. Only the XML form (name="value" pairs,
    // values without quotes or markup characters) reads the same both ways.
    bool declaration()
    {
        std::size_t i = m_pos + 5;
        const std::size_t size = m_text.size();
        for (;;) {
            const std::size_t before = i;
            while (i < size && isXmlSpace(m_text[i])) {
                ++i;
            }
            if (m_text.substr(i, 2) == "?>") {
                m_pos = i + 2;
                return true;
            }
            if (i >= size) {
                return false;
            }
            const std::size_t nameStart = i;
            while (i < size && (isAsciiLetter(m_text[i]) || std::strchr("0123456789_.:-", m_text[i]) != nullptr)) {
                ++i;
            }
            if (nameStart == before || i == nameStart) {
                return refuseAt(i, "a declaration that is not name=\"value\" pairs");
            }
            while (i < size && isXmlSpace(m_text[i])) {
                ++i;
            }
            if (i < size && m_text[i] == '=') {
                ++i;
            } else {
                return i < size ? refuseAt(i, "a declaration that is not name=\"value\" pairs") : false;
            }
            while (i < size && isXmlSpace(m_text[i])) {
                ++i;
            }
            if (i >= size) {
                return false;
            }
            const char quote = m_text[i];
            if (quote != '"' && quote != '\'') {
                return refuseAt(i, "a declaration that is not name=\"value\" pairs");
            }
            for (++i; i < size && m_text[i] != quote; ++i) {
                if (std::strchr("<>&?\"'", m_text[i]) != nullptr) {
                    return refuseAt(i, "a declaration value holding markup characters");
                }
            }
            if (i >= size) {
                return false;
            }
            ++i;
        }
    }

    // TinyXML ends any other "<?" at its first ">", XML at the first "?>".
    bool processingInstruction()
    {
        const std::size_t end = find(">", m_pos + 2);
        if (end == std::string_view::npos) {
            return false;
        }
        if (m_text[end - 1] != '?' || end == m_pos + 2) {
            return refuseAt(end, "a processing instruction holding \">\"");
        }
        m_pos = end + 1;
        return true;
    }

    // TinyXML accepts only "</name>" with optional white space before ">".
    bool endTag()
    {
        const std::size_t end = find(">", m_pos + 2);
        if (end == std::string_view::npos) {
            return false;
        }
        if (m_depth > 0) {
            --m_depth;
        }
        m_pos = end + 1;
        return true;
    }

    // A start tag ends at the first ">" outside quoted values; TinyXML
    // accepts quotes only around values, so both see the same quotes.
    bool startTag()
    {
        char quote = 0;
        std::size_t attributes = 0;
        for (std::size_t i = m_pos + 1; i < m_text.size(); ++i) {
            ++m_scanned;
            const char c = m_text[i];
            if (c == '<') {
                return refuseAt(i, "\"<\" inside a tag");
            }
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                } else if (c == '&' && m_text.substr(i, 2) == "&#" && !characterReference(i)) {
                    return false;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
                // Each attribute has one quoted value.
                if (++attributes > XmlGuard::kMaxAttributes) {
                    return refuse(
                        ("an element with more than " + std::to_string(XmlGuard::kMaxAttributes) + " attributes")
                            .c_str());
                }
            } else if (c == '>') {
                if (m_text[i - 1] != '/' && ++m_depth > XmlGuard::kMaxDepth) {
                    return refuse(("elements nested deeper than " + std::to_string(XmlGuard::kMaxDepth)).c_str());
                }
                m_pos = i + 1;
                return true;
            }
        }
        return false;
    }

    bool refuseAt(std::size_t pos, const char* what)
    {
        m_pos = pos;
        return refuse(what);
    }

    static constexpr std::size_t kUnknown = std::string_view::npos - 1;

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_scanned = 0;
    std::size_t m_lastSemicolon = kUnknown;
    int m_depth = 0;
    std::string m_reason;
};

// Makes text ready for TinyXML where it lies (cut at its first NUL byte, line
// ends normalised) and answers why it is refused, empty when it is not.
// scanned grows by the bytes looked at.
std::string checkInPlace(std::vector<char>& text, std::size_t& scanned)
{
    // TinyXML reads up to the first NUL byte; so does the guard.
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    const std::string_view bytes(text.data(), text.size());
    scanned += bytes.size();
    const std::size_t invalid = firstInvalidUtf8(bytes);
    if (invalid != std::string_view::npos) {
        return "text that is not valid UTF-8 at byte " + std::to_string(invalid);
    }
    // "\r\n" and a lone "\r" become "\n", moved down in place from the
    // first "\r" on.
    std::size_t out = std::min(bytes.find('\r'), bytes.size());
    for (std::size_t i = out; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text[out++] = '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            text[out++] = bytes[i];
        }
    }
    scanned += bytes.size();
    text.resize(out);
    MarkupWalk walk(std::string_view(text.data(), text.size()));
    const bool accepted = walk.run();
    scanned += walk.scanned();
    return accepted ? std::string() : walk.reason();
}

std::vector<char> copyOf(std::string_view bytes)
{
    std::vector<char> text;
    text.reserve(bytes.size() + XmlGuard::kSpareBytes);
    text.assign(bytes.begin(), bytes.end());
    return text;
}

} // namespace

std::optional<std::vector<char>> XmlGuard::check(std::string_view bytes, const std::string& name)
{
    std::vector<char> text = copyOf(bytes);
    if (!prepare(text, name)) {
        return std::nullopt;
    }
    return text;
}

bool XmlGuard::prepare(std::vector<char>& text, const std::string& name)
{
    std::size_t scanned = 0;
    const std::string reason = checkInPlace(text, scanned);
    if (!reason.empty()) {
        zo::logger::Logger::instance().logf(
            "XmlGuard: refused %s: %s\n", zo::vekit::loggableText(name.c_str()).c_str(), reason.c_str());
        return false;
    }
    text.insert(text.end(), kSpareBytes, '\0');
    return true;
}

std::size_t XmlGuard::bytesScanned(std::string_view bytes)
{
    std::vector<char> text = copyOf(bytes);
    std::size_t scanned = 0;
    checkInPlace(text, scanned);
    return scanned;
}

XmlGuard::Load XmlGuard::loadFile(TiXmlDocument& document, const std::string& path)
{
    if (path.empty()) {
        return Load::missing;
    }
    std::string bytes;
    if (!readRegularFile(path, bytes)) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return Load::missing;
        }
        zo::logger::Logger::instance().logf(
            "XmlGuard: could not read %s: %s\n", path.c_str(), describeOpenError(error).c_str());
        return Load::unreadable;
    }
    const std::optional<std::vector<char>> text = check(bytes, path);
    if (!text) {
        return Load::refused;
    }
    document.Parse(text->data(), nullptr, TIXML_ENCODING_UNKNOWN);
    return document.Error() ? Load::malformed : Load::loaded;
}

} // namespace zo::vekit
