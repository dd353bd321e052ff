#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TiXmlDocument;

namespace zo::vekit {

// Stands before every TinyXML parse of a file the system reads. TinyXML
// recurses once per element level (a file nested 50,000 deep overflows the
// stack) and stops a DOCTYPE at its first ">" (a file that carries one reads
// as empty, reporting success). The guard tokenises the text as XML does
// (declarations, comments, CDATA sections, processing instructions, quoted
// attribute values) and refuses, with one log line naming the file:
//   - elements nested deeper than kMaxDepth;
//   - an element with more than kMaxAttributes attributes (TinyXML looks
//     each new attribute up among those before it: work that grows with the
//     square of an element's attributes);
//   - any DOCTYPE, or other "<!" markup that is neither comment nor CDATA;
//   - text that is not valid UTF-8 (a UTF-8 byte-order mark is fine);
//   - markup where XML and TinyXML would disagree on where a node ends
//     (a "<" inside a tag, a declaration that is not name="value" pairs,
//     a processing instruction holding ">" before its "?>", a character
//     reference whose ";" lies past markup, which TinyXML skips over).
// Text after a NUL byte is not looked at: TinyXML stops there too.
class XmlGuard {
public:
    // Element levels; the deepest layout file nests about 260.
    static constexpr int kMaxDepth = 512;
    // Attributes of one element; the library's files write at most about 40.
    static constexpr std::size_t kMaxAttributes = 256;
    // NUL bytes after the text, so a reader that trusts a multi-byte lead
    // byte at the very end stays inside the buffer.
    static constexpr std::size_t kSpareBytes = 4;

    // The text ready for TinyXML (line ends normalised to "\n" as XML
    // processors do) followed by kSpareBytes NUL bytes; pass data() to
    // TiXmlDocument::Parse. Empty when refused; name is used in the log line.
    static std::optional<std::vector<char>> check(std::string_view bytes, const std::string& name);
    // As check, on text the caller has read into memory: made ready where it
    // lies, so a large file is not copied. False (text unspecified) when
    // refused.
    static bool prepare(std::vector<char>& text, const std::string& name);

    // The bytes check looks at for a text, every search included: linear in
    // the text's length whatever its shape, which the guard's tests hold it to.
    static std::size_t bytesScanned(std::string_view bytes);

    enum class Load { loaded, missing, unreadable, refused, malformed };

    // Reads the whole file, checks it and parses it into document. Logs one
    // line when the file exists but cannot be read, or is refused; a missing
    // file (no such path, an empty path) and TinyXML's own parse errors
    // (document.ErrorDesc()) are left to the caller to report.
    static Load loadFile(TiXmlDocument& document, const std::string& path);
};

} // namespace zo::vekit
